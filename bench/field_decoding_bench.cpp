// Field-path and field-value decoding speed on synthetic bit streams shaped like entity updates:
// operations drawn by their Huffman weights, integers mostly small, coordinates of map scale,
// quantized floats of typical widths, short strings. Figures: items (paths or values) per second.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON
//   cmake --build build-bench --target bench_field_decoding && ./build-bench/bench/bench_field_decoding
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zentrel/bit_writer.h"
#include "zentrel/field_op_codes.h"
#include "zentrel/entity/field_decoder.h"
#include "zentrel/entity/field_path.h"

namespace {

using vesk_test::BitWriter;
using zentrel::DecodeLimits;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_decoder::FieldDecodeContext;
using zentrel::entity::field_path::FieldPath;
using zentrel::entity::quantized_float::QuantizedFloat;
using zentrel::io::bitreader::BitReader;
namespace fp = zentrel::entity::field_path;

// Updates of 1 to 48 paths each, operations drawn by weight among the common ones (97% of the
// weight), with arguments that keep every path valid.
struct PathStream {
  // Encoded bit stream of every update, back to back; the reader in BM_FieldPaths walks it from
  // its first bit on each iteration.
  std::vector<uint8_t> bytes;
  size_t updates = 0;
  // Sum of all update lengths, used as the item count per iteration; with lengths uniform over 1
  // to 48, 2000 updates give about 49,000 paths.
  size_t paths = 0;
};
// Builds updates by drawing operations, writing each one's Huffman code and any arguments, and
// tracking the working path's depth so that each operation stays legal where it lands.
PathStream make_path_stream(size_t updates) {
  auto codes = vesk_test::field_op_codes();  // operation -> Huffman code
  const auto ops = fp::field_ops();
  // plus_one .. plus_n, push_..._non_zero (8), pack6 push (11), pop_all_but_one_plus_one (29),
  // pop_all_but_one_plus_n_pack6_bits (32), non_topo_penultimate_plus_one (37).
  const size_t common[] = {0, 1, 2, 3, 4, 8, 11, 29, 32, 37};
  std::vector<double> weights;
  // The weights come from the operation table, so the discrete distribution picks common[k] with
  // probability proportional to its weight; weights 3 and 1, for example, would give 75% and 25%.
  for (size_t op : common) weights.push_back(static_cast<double>(ops[op].weight));
  // A fixed seed gives every run and every build the same stream, so figures stay comparable.
  std::mt19937_64 rng(42);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<size_t> length(1, 48);
  BitWriter w;
  PathStream out;
  for (size_t u = 0; u < updates; ++u) {
    size_t depth = 0;  // last component index of the working path
    const size_t n = length(rng);
    for (size_t i = 0; i < n; ++i) {
      size_t op = common[pick(rng)];
      // Push operations add a component, so past depth 3 they are swapped for op 0, which adds
      // none.
      if ((op == 8 || op == 11) && depth >= 3) op = 0;
      // Op 37 is not drawn at depth 0; op 0 is written in its place.
      if (op == 37 && depth == 0) op = 0;
      w.code(codes[op]);
      switch (op) {
        // Each case writes exactly the argument bits its operation reads, and nothing more; a
        // missing or extra argument would shift every later code.
        case 4: w.ubitvarfp(rng() % 8); break;
        case 8: w.ubitvarfp(rng() % 4); ++depth; break;
        case 11: w.bits(rng() % 8, 3).bits(rng() % 8, 3); ++depth; break;
        case 29: depth = 0; break;
        case 32: w.bits(rng() % 64, 6); depth = 0; break;
        default: break;
      }
    }
    // Op 39 closes the update, so each read_field_paths_with_limits call in BM_FieldPaths consumes
    // exactly one update.
    w.code(codes[39]);
    out.paths += n;
  }
  w.bits(0, 64);  // slack so that the last updates take the table path too
  out.bytes = w.data();
  out.updates = updates;
  return out;
}

void BM_FieldPaths(benchmark::State& state) {
  const PathStream stream = make_path_stream(2000);
  const DecodeLimits limits;
  std::vector<FieldPath> paths;
  // Capacity is set once, before timing; the same vector is passed to every update's read.
  paths.reserve(256);
  for (auto _ : state) {
    BitReader reader(stream.bytes);
    for (size_t u = 0; u < stream.updates; ++u) {
      auto ok = fp::read_field_paths_with_limits(reader, paths, limits);
      if (!ok) state.SkipWithError(ok.error().to_string().c_str());
    }
    // Keeps the decoded paths observable, so the decoding loop cannot be dropped.
    benchmark::DoNotOptimize(paths.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * stream.paths));
}
BENCHMARK(BM_FieldPaths);

// Values per stream and items counted per iteration, shared by all three value benchmarks.
constexpr size_t kValues = 4096;

// A stream of kValues values of one decoder kind.
std::vector<uint8_t> make_values(const std::string& kind) {
  std::mt19937_64 rng(7);
  BitWriter w;
  for (size_t i = 0; i < kValues; ++i) {
    if (kind == "ubitvar") {
      // r spreads magnitudes: r 0 to 6 (70%) gives values below 16, 7 to 8 (20%) below 4096, and 9
      // (10%) a full 32-bit value.
      const uint32_t r = rng() % 10;
      w.ubitvar(static_cast<uint32_t>(r < 7 ? rng() % 16 : r < 9 ? rng() % 4096 : rng()));
    } else if (kind == "varint") {
      const uint32_t r = rng() % 10;  // mostly small counts and ids, some entity handles
      // 70% of values fit in 7 bits, 20% in 14 bits, 10% span up to 32 bits.
      w.varint(r < 7 ? rng() % 128 : r < 9 ? rng() % 16384 : rng() % (1ull << 32));
    } else if (kind == "quantized") {
      // Ten raw bits per value, the width kQuantized is built from.
      w.bits(rng() % 1024, 10);
    } else if (kind == "coord") {
      // The integer part is present 7 times in 8 and the fraction 3 times in 4; the sign bit
      // follows only when at least one is present.
      const bool has_int = rng() % 8 != 0, has_frac = rng() % 4 != 0;
      w.bit(has_int).bit(has_frac);
      if (has_int || has_frac) w.bit(rng() % 2);
      if (has_int) w.bits(rng() % 16384, 14);
      if (has_frac) w.bits(rng() % 32, 5);
    } else if (kind == "noscale") {
      std::uniform_real_distribution<float> f(-1000.0f, 1000.0f);
      // The float's bit pattern is written as is, 32 bits, uniform over -1000 to 1000.
      w.bits(std::bit_cast<uint32_t>(f(rng)), 32);
    } else if (kind == "string") {
      // Strings of 8 to 24 lowercase letters, each ended by a zero byte.
      const size_t len = 8 + rng() % 17;
      for (size_t k = 0; k < len; ++k) w.byte(static_cast<uint8_t>('a' + rng() % 26));
      w.byte(0);
    }
  }
  w.bits(0, 64);
  return w.data();
}

void decode_values(benchmark::State& state, const Decoder& decoder, const std::string& kind) {
  const std::vector<uint8_t> bytes = make_values(kind);
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 60.0f);
  for (auto _ : state) {
    BitReader reader(bytes);
    for (size_t i = 0; i < kValues; ++i) {
      auto v = decoder.decode(ctx, reader);
      if (!v) state.SkipWithError(v.error().to_string().c_str());
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

// Reads the same stream as decode_values but only advances past each value; the final position is
// kept observable so the loop cannot be dropped.
void skip_values(benchmark::State& state, const Decoder& decoder, const std::string& kind) {
  const std::vector<uint8_t> bytes = make_values(kind);
  for (auto _ : state) {
    BitReader reader(bytes);
    for (size_t i = 0; i < kValues; ++i) {
      auto ok = decoder.skip(reader);
      if (!ok) state.SkipWithError(ok.error().to_string().c_str());
    }
    benchmark::DoNotOptimize(reader.position());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

// Reads ubitvar values straight from the reader with no decoder, a baseline for the decoder calls.
void BM_ReadUbitvar(benchmark::State& state) {
  const std::vector<uint8_t> bytes = make_values("ubitvar");
  for (auto _ : state) {
    BitReader reader(bytes);
    for (size_t i = 0; i < kValues; ++i) {
      auto v = reader.read_ubitvar();
      if (!v) state.SkipWithError(v.error().to_string().c_str());
      benchmark::DoNotOptimize(*v);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReadUbitvar);

// Built once and shared by the decode and skip benchmarks of the same kind.
const Decoder kU64(Decoder::Kind::U64);
const Decoder kQuantized = Decoder::quantized(QuantizedFloat::make(10, -4096.0f, 4096.0f, 0));
const Decoder kCoord(Decoder::Kind::F32Coord);
const Decoder kNoScale(Decoder::Kind::F32NoScale);
const Decoder kString(Decoder::Kind::String);

// Each capture names a benchmark and passes a decoder and the stream kind make_values builds for
// it.
BENCHMARK_CAPTURE(decode_values, u64_varint, kU64, "varint");
BENCHMARK_CAPTURE(decode_values, quantized_float, kQuantized, "quantized");
BENCHMARK_CAPTURE(decode_values, coord, kCoord, "coord");
BENCHMARK_CAPTURE(decode_values, noscale_float, kNoScale, "noscale");
BENCHMARK_CAPTURE(decode_values, string, kString, "string");
BENCHMARK_CAPTURE(skip_values, u64_varint, kU64, "varint");
BENCHMARK_CAPTURE(skip_values, quantized_float, kQuantized, "quantized");
BENCHMARK_CAPTURE(skip_values, coord, kCoord, "coord");
BENCHMARK_CAPTURE(skip_values, string, kString, "string");

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
