/*
 * Moves column buffers into Arrow export nodes and checks the text that goes into string columns.
 * Each buffer's into_export fills the node's validity buffer first, then hands its data buffers to
 * the node through keep_buffer. Strings keeps at most one error while rows are pushed and reports
 * it only at export, where Column::into_export prefixes the column's name.
 */
#include "core/datasets/columns.h"

#include <cstring>

namespace vesk::datasets {

std::optional<std::string> Bools::into_export(ExportNode& node) && {
  // Arrow's Boolean format; the length is the row count, not the byte count of the packed bits.
  node.format = "b";
  node.length = static_cast<int64_t>(length_);
  std::move(validity_).into_export(node);
  node.buffers.push_back(keep_buffer(node, std::move(bits_)));
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // The lead byte needs `extra` continuation bytes after it: with 2 bytes left and extra 2, the
    // sequence is cut short.
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past the Unicode
    // range, and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void Strings::push(std::string_view text) {
  View view{};
  // Views hold signed 32-bit buffer offsets, so a data buffer never outgrows that range.
  constexpr size_t kMaxBuffer = std::numeric_limits<int32_t>::max();
  if (text.size() > kMaxBuffer) {
    if (!error_) error_ = "string of " + std::to_string(text.size()) + " bytes is too long for a column";
    // The oversized text is stored as an empty string so the row count stays in step; only the
    // first error is kept.
    text = {};
  } else if (!error_ && !is_valid_utf8(text)) {
    error_ = "string is not valid UTF-8";
  }
  view.length = static_cast<uint32_t>(text.size());
  // Up to 12 bytes sit inline. A 20-byte string goes to the last data buffer, or to a new one when
  // none exists or it would pass kMaxBuffer, and its view keeps bytes 0 to 3, the buffer index and
  // the start offset.
  if (text.size() <= sizeof view.data) {
    std::memcpy(view.data, text.data(), text.size());
  } else {
    if (buffers_.empty() || buffers_.back().size() + text.size() > kMaxBuffer) buffers_.emplace_back();
    std::vector<uint8_t>& buffer = buffers_.back();
    auto buffer_index = static_cast<uint32_t>(buffers_.size() - 1);
    auto offset = static_cast<uint32_t>(buffer.size());
    buffer.insert(buffer.end(), text.begin(), text.end());
    std::memcpy(view.data, text.data(), 4);
    std::memcpy(view.data + 4, &buffer_index, 4);
    std::memcpy(view.data + 8, &offset, 4);
  }
  views_.push_back(view);
  validity_.push(true);
}

void Strings::push_null() {
  views_.push_back(View{});
  validity_.push(false);
}

std::optional<std::string> Strings::into_export(ExportNode& node) && {
  // A recorded error stops the export before any buffer is moved.
  if (error_) return error_;
  node.format = "vu";
  node.length = static_cast<int64_t>(views_.size());
  std::move(validity_).into_export(node);
  node.buffers.push_back(keep_buffer(node, std::move(views_)));
  std::vector<int64_t> sizes;
  sizes.reserve(buffers_.size());
  for (auto& buffer : buffers_) {
    sizes.push_back(static_cast<int64_t>(buffer.size()));
    node.buffers.push_back(keep_buffer(node, std::move(buffer)));
  }
  // The last buffer of a string-view array holds the sizes of its data buffers.
  node.buffers.push_back(keep_buffer(node, std::move(sizes)));
  return std::nullopt;
}

vesk::util::Expected<ExportNode, std::string> Column::into_export() && {
  ExportNode node;
  if (auto error = data_->into_export(node)) {
    return vesk::util::unexpected("column '" + name_ + "': " + *error);
  }
  return node;
}

}  // namespace vesk::datasets
