// A 100 MiB installer in 1 MiB pieces: the chunk path (decode + append) against writing the
// same bytes straight to a file in the same directory, as dd with bs=1M would; and the check
// that install makes before it starts the installer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "openssl.hpp"
#include "update/base64.hpp"
#include "update/download.hpp"
#include "update/signature.hpp"

namespace {

constexpr size_t PIECE = 1 << 20;
constexpr size_t PIECES = 100;

// The seed is fixed, so every run works on the same bytes. The top byte of each state is used
// because the low bits of a generator modulo a power of two repeat after short periods.
std::vector<uint8_t> piece_bytes() {
    std::vector<uint8_t> bytes(PIECE);
    uint32_t seed = 1;
    for (auto& b : bytes) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

std::string base64_of(const std::vector<uint8_t>& bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. A piece of 1048576 bytes gives 4 * 349526 = 1398104 characters; the
    // returned length leaves the NUL out, so the resize drops it.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(
        size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()))));
    return text;
}

std::string piece_text() { return base64_of(piece_bytes()); }

std::string bench_dir() {
    // The process id keeps benchmark processes that run at the same time out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("bench-update-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

void BM_Decode(benchmark::State& state) {
    const std::string text = piece_text();
    // One output buffer serves all iterations, so its allocation stays out of the measurement.
    std::vector<uint8_t> out(kelto::update::decoded_size_bound(text.size()));
    for (auto _ : state) benchmark::DoNotOptimize(kelto::update::decode_lenient_base64(text, out));
    // Counts decoded bytes, not base64 characters, so that the rate compares with the raw write.
    state.SetBytesProcessed(int64_t(state.iterations() * PIECE));
}

void BM_ChunkPath100MiB(benchmark::State& state) {
    const std::string text = piece_text();
    const std::string dir = bench_dir();
    kelto::UpdateSlot slot;
    for (auto _ : state) {
        // Each iteration starts a new download in the same slot, and the time of begin is part of
        // the result.
        if (!kelto::update::begin(slot, "bench.deb", 0, {dir, ""})) state.SkipWithError("begin failed");
        for (size_t i = 0; i < PIECES; ++i)
            if (!kelto::update::append_chunk(slot, text)) state.SkipWithError("chunk failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * PIECE * PIECES));
    std::filesystem::remove_all(dir);
}

// The install check of a signed 100 MiB download: map, verify, cut the trailer off.
void BM_InstallCheck100MiB(benchmark::State& state) {
    // A new key pair is made on each entry to this function, so the signature and the public key
    // given to the check always belong together.
    kelto::update::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    std::vector<uint8_t> raw(32);
    size_t raw_size = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &raw_size);
    const std::string trusted = base64_of(raw);
    std::vector<uint8_t> installer;
    const auto piece = piece_bytes();
    for (size_t i = 0; i < PIECES; ++i) installer.insert(installer.end(), piece.begin(), piece.end());
    // The blob is laid out as installer, signature, tag. The resize opens the gap for the
    // signature, and the tag is appended once the gap has been filled.
    std::vector<uint8_t> blob = installer;
    blob.resize(installer.size() + kelto::SIGNATURE_SIZE);
    size_t signature_size = kelto::SIGNATURE_SIZE;
    kelto::update::MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so the digest argument stays null and the signature must be
    // made in one call over the whole message.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
    // The signature covers the installer bytes only, neither itself nor the tag.
    EVP_DigestSign(ctx.get(), blob.data() + installer.size(), &signature_size, installer.data(), installer.size());
    blob.insert(blob.end(), kelto::update::SIGNATURE_TAG.begin(), kelto::update::SIGNATURE_TAG.end());
    const std::string text = base64_of(blob);

    const std::string dir = bench_dir();
    kelto::UpdateSlot slot;
    for (auto _ : state) {
        // The download is set up with the clock stopped, so only prepare_install is measured.
        state.PauseTiming();
        // The announced size is that of the whole blob, trailer included, and all of it arrives as
        // a single chunk.
        if (!kelto::update::begin(slot, "bench.deb", blob.size(), {dir, ""}) ||
            !kelto::update::append_chunk(slot, text))
            state.SkipWithError("download failed");
        state.ResumeTiming();
        if (!kelto::update::prepare_install(slot, trusted)) state.SkipWithError("check failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * blob.size()));
    std::filesystem::remove_all(dir);
}

// The baseline for the chunk path: the same piece written as often, in a directory of the same
// name, without decoding. Opening and closing the file are timed too, but nothing is synced to the
// disk.
void BM_RawWrite100MiB(benchmark::State& state) {
    const auto bytes = piece_bytes();
    const std::string dir = bench_dir();
    const std::string path = dir + "/raw.deb";
    for (auto _ : state) {
        // O_TRUNC empties the file that the previous iteration left, so each one writes its 100
        // MiB from the start.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (size_t i = 0; i < PIECES; ++i)
            if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * PIECE * PIECES));
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_Decode);
// One iteration handles 100 MiB, so the longer minimum time gives more of them to average over.
BENCHMARK(BM_ChunkPath100MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InstallCheck100MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite100MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
