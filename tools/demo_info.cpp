// demo_info FILE...: prints what a demo file holds: its header facts, how many commands of each
// kind its stream has, and the index of the stream (end of sign-on, full packets, ticks).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/demo/parser.h"
#include "zentrel/demo/stream.h"
#include "zentrel/playback/demo_parser.h"

namespace {

using vesk::demo::parser::Parser;

// Maps a command kind number to its printed label; 7 and 8 both print as packet, and any unlisted
// kind gets an empty string, so its label column stays blank.
const char* kind_name(int32_t kind) {
  switch (kind) {
    case 0: return "end of stream";
    case 1: return "DEM_FileHeader";
    case 2: return "DEM_FileInfo";
    case 3: return "DEM_SyncTick";
    case 4: return "send tables";
    case 5: return "class information";
    case 7:
    case 8: return "packet";
    case 13: return "full packet";
    default: return "";
  }
}

// Reads the whole file into out. It fails only if the file cannot be opened or the stream goes
// bad. Reaching end of file sets eof and fail but not bad, so a complete read returns true, and an
// empty file gives an empty vector.
bool read_whole(const char* path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Prints "path: what" to stderr and returns 1, so callers can return it directly as this file's
// status.
int fail(const char* path, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", path, what.c_str());
  return 1;
}

// Nothing goes to stdout until the header, the info, the opened demo, the full command scan and
// the index have all succeeded, so a failing file prints only its error line.
int show(const char* path) {
  std::vector<uint8_t> bytes;
  if (!read_whole(path, bytes)) return fail(path, "cannot read file");

  auto header = Parser::file_header(bytes);
  if (!header) return fail(path, header.error().to_string());
  auto info = Parser::file_info(bytes);
  if (!info) return fail(path, info.error().to_string());
  auto demo = zentrel::playback::DemoParser::open(bytes);
  if (!demo) return fail(path, demo.error().to_string());

  struct Count {
    uint64_t commands = 0;
    uint64_t compressed = 0;
  };
  std::map<int32_t, Count> counts;
  uint64_t total = 0;
  // Iteration starts past the fixed-size file header.
  auto commands = demo->commands_from(zentrel::demo::stream::kHeaderSize);
  if (!commands) return fail(path, commands.error().to_string());
  // next() gives an error, an empty value at end of stream, or a frame. An error abandons the
  // whole report for this file.
  for (;;) {
    auto frame = commands->next();
    if (!frame) return fail(path, frame.error().to_string());
    if (!*frame) break;
    Count& c = counts[(*frame)->kind];
    ++c.commands;
    // The compressed values are summed per kind and printed only when the sum is nonzero.
    c.compressed += (*frame)->compressed;
    ++total;
  }
  auto index = demo->index();
  if (!index) return fail(path, index.error().to_string());

  std::printf("file          %s (%zu bytes)\n", path, bytes.size());
  if (header->build_num) std::printf("build         %d\n", *header->build_num);
  if (header->map_name) std::printf("map           %s\n", header->map_name->c_str());
  if (header->server_name) std::printf("server        %s\n", header->server_name->c_str());
  if (info->playback_ticks) std::printf("ticks         %d\n", *info->playback_ticks);
  if (info->playback_time) std::printf("seconds       %.6g\n", static_cast<double>(*info->playback_time));
  // A zero or negative time skips the rate to avoid dividing by it. For example, 64000 ticks over
  // 1000 seconds prints 64.
  if (info->playback_ticks && info->playback_time && *info->playback_time > 0) {
    std::printf("tick rate     %.0f per second\n",
                std::round(*info->playback_ticks / static_cast<double>(*info->playback_time)));
  }
  std::printf("commands      %llu\n", static_cast<unsigned long long>(total));
  // std::map keeps the kinds in ascending numeric order.
  for (const auto& [kind, c] : counts) {
    std::printf("  %5d  %-18s %7llu", kind, kind_name(kind),
                static_cast<unsigned long long>(c.commands));
    if (c.compressed) std::printf("  (%llu compressed)", static_cast<unsigned long long>(c.compressed));
    std::printf("\n");
  }
  if (index->sync_end) {
    std::printf("sign-on ends  at byte %llu\n", static_cast<unsigned long long>(*index->sync_end));
  } else {
    std::printf("sign-on ends  never (no sync tick)\n");
  }
  std::printf("full packets  %zu\n", index->full_packets.size());
  std::printf("ticks seen    %zu", index->ticks.size());
  if (!index->ticks.empty()) std::printf(" (%d to %d)", index->ticks.front(), index->ticks.back());
  std::printf("\n");
  return 0;
}

}  // namespace

// Exits with 2 on a usage error. Otherwise it ORs the per-file statuses, so any failed file makes
// the exit status 1, and later files are still reported.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEMO_FILE...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) std::printf("\n");
    status |= show(argv[i]);
  }
  return status;
}
