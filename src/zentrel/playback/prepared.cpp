/*
 * Records a demo's buffer address, length and decode limits, and later compares them so a prepared
 * playback serves only that buffer.
 */
#include "zentrel/playback/prepared.h"

namespace zentrel::playback::prepared {

DemoIdentity DemoIdentity::of(const demo::stream::Demo& demo) {
  return DemoIdentity{demo.limits(), demo.bytes().data(), demo.bytes().size()};
}

bool DemoIdentity::matches(const demo::stream::Demo& demo) const {
  return demo.bytes().data() == address && demo.bytes().size() == length && demo.limits() == limits;
}

}  // namespace zentrel::playback::prepared
