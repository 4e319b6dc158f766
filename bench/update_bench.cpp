// The update task's costs. Verify throughput on 10 MB and 100 MB installers beside
// libsodium's raw BLAKE2b-512 over the same bytes, in the same run: verify hashes the
// file once, so it should stay within a few per cent of the bare hash (goal >= 0.9x).
// And the task's peak memory over its baseline while it downloads and verifies a
// 100 MB installer from a local release server (goal <= 1.1x the installer's size).
#include <benchmark/benchmark.h>

#include "tests/support/child_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/release/sign.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"

namespace {

using corvane::release::SecretKey;

// sodium_base64_ENCODED_LEN counts a closing NUL, which sodium_bin2base64 writes into the string.
// Three input bytes give 4 characters and the NUL, so the string starts at 5 long.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // Drops that NUL; left in, it would end up inside the key and signature texts built from this
  // result.
  out.pop_back();
  return out;
}

struct Release {
  std::string public_key; // base64 of the key file
  SecretKey secret;
};

// Makes a fresh key pair for each call. The public half is encoded twice: the inner base64 covers
// "Ed", the 8-byte key id and the 32-byte key, 42 bytes giving 56 characters, and the outer one
// covers the whole two-line text.
Release make_key() {
  if (sodium_init() < 0) std::abort();
  Release r;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pk, r.secret.key.data());
  // The id goes into the public key's line and stays in the secret, so both halves carry the same
  // one.
  randombytes_buf(r.secret.key_id.data(), r.secret.key_id.size());
  const std::string line = "Ed" +
                           std::string(reinterpret_cast<const char*>(r.secret.key_id.data()), 8) +
                           std::string(reinterpret_cast<const char*>(pk), sizeof pk);
  r.public_key = base64("untrusted comment: bench key\n" + base64(line) + "\n");
  return r;
}

// Repeatable filler that recurs every 251 bytes: byte 9 is 279 % 251 = 28. The size must be at
// least 2, as the first two bytes are overwritten.
std::vector<std::uint8_t> installer_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 31) % 251);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  return bytes;
}

void BM_verify(benchmark::State& state) {
  const Release key = make_key();
  // The argument counts MiB: 10 << 20 is 10,485,760 bytes. The key, file and signature are made
  // ahead of the loop, so their cost is not timed.
  const auto file = installer_bytes(static_cast<std::size_t>(state.range(0)) << 20);
  const std::string signature = base64(corvane::release::sign(file, "version:1.2.0", key.secret));
  for (auto _ : state)
    if (!corvane::update::verify(file, signature, key.public_key, "1.2.0"))
      state.SkipWithError("verify failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_raw_blake2b512(benchmark::State& state) {
  const auto file = installer_bytes(static_cast<std::size_t>(state.range(0)) << 20);
  // The maximum is 64 bytes, which selects the 512-bit digest; the call below passes no key.
  unsigned char digest[crypto_generichash_BYTES_MAX];
  for (auto _ : state) {
    crypto_generichash(digest, sizeof digest, file.data(), file.size(), nullptr, 0);
    // Keeps the compiler from treating the digest as unused.
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK(BM_verify)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raw_blake2b512)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// kB from a line of /proc/self/status.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  // Matches only at the start of a line; atol then skips the padding and stops before the unit. A
  // field that is not found gives -1.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Download and verify as the task does, from a release server in a child process, so
// that only the task's own memory counts. The peak is reset first (clear_refs 5).
void BM_task_peak_memory(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const Release key = make_key();
  std::string signature;
  pid_t server = -1;
  int port = 0;
  {
    // The block frees the parent's copy of the installer before any baseline is read. The child
    // keeps its own through fork and never leaves the block, so the handlers may hold the file by
    // reference.
    auto file = installer_bytes(size);
    signature = base64(corvane::release::sign(file, "version:1.2.0", key.secret));
    // The child picks its port after the fork, so it needs the pipe to tell the parent.
    int ports[2];
    if (pipe(ports) != 0) std::abort();
    server = fork();
    if (server == 0) {
      httplib::SSLServer srv((std::string(CORVANE_TLS_DIR) + "/srv.pem").c_str(),
                             (std::string(CORVANE_TLS_DIR) + "/srv.key").c_str());
      srv.Get("/installer", [&file](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            file.size(), "application/octet-stream",
            [&file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              // Hands out at most 65,536 bytes a call; the library calls again with a later
              // offset, 1,600 times for 100 MiB.
              return sink.write(reinterpret_cast<const char*>(file.data()) + offset,
                                std::min<std::size_t>(length, 1 << 16));
            });
      });
      int p = srv.bind_to_any_port("127.0.0.1");
      if (write(ports[1], &p, sizeof p) != sizeof p) _exit(1);
      srv.listen_after_bind();
      // _exit skips the exit handlers and stdio buffers inherited from the benchmark process.
      _exit(0);
    }
    // Blocks until the child has bound its port, so no download starts before that; a failed bind
    // sends a value that is not positive.
    if (read(ports[0], &port, sizeof port) != sizeof port || port <= 0) std::abort();
    close(ports[0]);
    close(ports[1]);
  }
  std::ifstream ca_in(std::string(CORVANE_TLS_DIR) + "/ca.pem");
  std::ostringstream ca;
  ca << ca_in.rdbuf();
  const corvane::update::UpdaterSettings settings{.public_key = key.public_key,
                                                  .endpoint = "",
                                                  .current_version = "0.1.0",
                                                  .product_name = "Corvane",
                                                  .trusted_ca = ca.str()};
  const corvane::update::Update update{
      "1.2.0", "https://localhost:" + std::to_string(port) + "/installer", signature};

  double ratio = 0;
  for (auto _ : state) {
    // The temporary stream closes at the end of this statement, so the reset has reached the
    // kernel before the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long baseline = status_kb("VmRSS:");
    auto body = corvane::update::download(update, settings);
    if (!body) {
      state.SkipWithError(body.error().message.c_str());
      // Leaves the loop rather than the function, so that the server is still stopped below.
      break;
    }
    // A view of the downloaded body, not a second copy, which would raise the peak being measured.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body->data()),
                                              body->size());
    if (!corvane::update::verify_installer(bytes, update, settings))
      state.SkipWithError("verify failed");
    // Read while the body is still held, so the peak spans download and verify. Status figures are
    // in KiB: a rise of 112,640 over a 100 MiB installer gives 1.1. Each round overwrites the
    // last, so the counter shows the final one.
    ratio = static_cast<double>(status_kb("VmHWM:") - baseline) * 1024 / static_cast<double>(size);
  }
  state.counters["peak_over_baseline_per_installer_byte"] = ratio;
  // The server listens until it is stopped, so the signal has to come before the blocking wait.
  corvane::test::signal_child(server, SIGTERM);
  corvane::test::wait_child(server, nullptr, 0);
}

BENCHMARK(BM_task_peak_memory)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
