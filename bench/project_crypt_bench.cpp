// Opening a 64 MiB enciphered project (cipher mode: RC4 restarted every
// 4 MiB block, SHA-1 of the plain body, then the version-6 read of what
// came out), beside OpenSSL's RC4 (legacy provider) and SHA-1 over the
// same body in the same run, and our cipher and digest alone. The file is
// written once by the project tests' python writer.
// Counters: MB/s of the enciphered file.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "engine/base/qem_base.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"

namespace {

// Measures opening an enciphered project, and the deciphering and hashing alone with two
// implementations. File() has the test file written once by a python script, reads it into memory
// and works out where the enciphered body lies. The full open goes through QemMgr::Load on the
// path, while the other two walk the body in memory block by block. All three skip with an error
// when the file could not be prepared, and all report through Report() against the size of the
// whole file.
const QString kPassword = QStringLiteral("bench-pass");
constexpr int kMiB = 64;
// 4 MiB. A body of 10 MiB is handled as blocks of 4, 4 and 2 MiB.
constexpr int64_t kBlock = 4194304;

struct CryptFile {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    int64_t bodyAt = 0;
    int64_t bodyLength = 0;
    // Set at the very end of the constructor, so any early return leaves it false. Check it before
    // using the other members.
    bool ok = false;

    CryptFile()
    {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        QemLayer layer;
        layer.SetTitle(QStringLiteral("bench"));
        ZuMemFile member;
        if (!layer.WriteBinary(&member, nullptr, nullptr)) return;
        const QString layerFile = dir.filePath(QStringLiteral("layer.bin"));
        QFile f(layerFile);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(reinterpret_cast<const char*>(member.GetBuffer()), static_cast<qint64>(member.GetLength()));
        // Closing flushes the data, which must be on disk before the script reads it.
        f.close();
        path = dir.filePath(QStringLiteral("big.qem"));
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral(KIV_SOURCE_DIR "/engine/project/testdata/make_v6_projects.py"),
                      QStringLiteral("--bench"), path, layerFile, kPassword, QString::number(kMiB)});
        // Waits up to two minutes. A timeout, a failed start or a non-zero exit code all leave ok
        // false.
        if (!python.waitForFinished(120000) || python.exitCode() != 0) return;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return;
        bytes = in.readAll();
        // Descriptor 0 (the check section) and 1 (the stamps) of the header.
        const auto* h = reinterpret_cast<const uint8_t*>(bytes.constData());
        // Copies the bytes out because the offsets used, 60 and 76, are not multiples of 8 and a
        // direct 64-bit read could be misaligned.
        auto i64 = [&](int at) {
            int64_t v = 0;
            std::memcpy(&v, h + at, 8);
            return v;
        };
        int32_t checkLength = 0;
        std::memcpy(&checkLength, h + 52, 4);
        // Descriptors are 16 bytes each from offset 52, with a length first and the file position
        // 8 bytes in. The body fills the gap between the two sections: if the first starts at 100
        // with length 20 and the second at 1000, the body starts at 120 and is 880 long.
        bodyAt = i64(52 + 8) + checkLength;
        bodyLength = i64(52 + 16 + 8) - bodyAt;
        ok = bodyLength > 0;
    }
};

CryptFile& File()
{
    // Built by whichever benchmark asks first, before its timed loop. The temporary directory
    // lasts until the program exits.
    static CryptFile file;
    return file;
}

void Report(benchmark::State& state, int64_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    // The rate counter multiplies by the iterations and divides by the time, in units of 1,000,000
    // bytes: 67.1 MB opened in half a second shows as about 134.
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProjectCrypt_Open(benchmark::State& state)
{
    CryptFile& f = File();
    if (!f.ok) return state.SkipWithError("python3 did not write the file");
    for (auto _ : state) {
        QemMgr project(1);
        // The password has to be in place before Load, which needs it to decipher the body.
        project.SetPassword(&kPassword, 0);
        int code = 0;
        if (!project.Load(f.path, &code, nullptr)) return state.SkipWithError("the project did not open");
        benchmark::DoNotOptimize(project.GetLayerCount());
    }
    Report(state, f.bytes.size());
}

void BM_ProjectCrypt_ZuCryptExAndSha1(benchmark::State& state)
{
    CryptFile& f = File();
    if (!f.ok) return state.SkipWithError("python3 did not write the file");
    const QByteArray key = kPassword.toLatin1();
    std::vector<uint8_t> buffer(static_cast<size_t>(kBlock));
    for (auto _ : state) {
        ZuCryptEx cipher(key.constData(), static_cast<int>(key.size()));
        QCryptographicHash digest(QCryptographicHash::Sha1);
        for (int64_t at = 0; at < f.bodyLength; at += kBlock) {
            const uint32_t n = static_cast<uint32_t>(std::min(kBlock, f.bodyLength - at));
            // Deciphering happens in place, so each block is copied first; otherwise the first
            // iteration would spoil the bytes that later ones read. The copy is part of the time.
            std::memcpy(buffer.data(), f.bytes.constData() + f.bodyAt + at, n);
            // Passed by pointer, so the call may change it; n keeps the block size for the digest.
            uint32_t length = n;
            cipher.DecryptRaw(1, buffer.data(), &length);
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(buffer.data()), n));
        }
        benchmark::DoNotOptimize(digest.result());
    }
    Report(state, f.bytes.size());
}

void BM_ProjectCrypt_OpenSslRc4AndSha1(benchmark::State& state)
{
    CryptFile& f = File();
    if (!f.ok) return state.SkipWithError("python3 did not write the file");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider by name stops OpenSSL from loading the default one by itself, and SHA-1
    // comes from the default provider.
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!legacy || !rc4) return state.SkipWithError("OpenSSL's legacy provider has no RC4");
    // The RC4 key is the first 16 of the 20 bytes of the password's SHA-1. It is derived once,
    // outside the timing.
    const QByteArray key = QCryptographicHash::hash(kPassword.toLatin1(), QCryptographicHash::Sha1).left(16);
    std::vector<uint8_t> buffer(static_cast<size_t>(kBlock));
    for (auto _ : state) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_sha1(), nullptr);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        for (int64_t at = 0; at < f.bodyLength; at += kBlock) {
            const int n = static_cast<int>(std::min(kBlock, f.bodyLength - at));
            // Each block from the start of the key stream.
            EVP_DecryptInit_ex(ctx, rc4, nullptr, reinterpret_cast<const uint8_t*>(key.constData()), nullptr);
            int out = 0;
            // Reads straight from the file's bytes and writes to the buffer, so no copy is needed.
            // RC4 is a stream cipher: out equals n, and there is no padding to finish.
            EVP_DecryptUpdate(ctx, buffer.data(), &out,
                              reinterpret_cast<const uint8_t*>(f.bytes.constData() + f.bodyAt + at), n);
            EVP_DigestUpdate(md, buffer.data(), static_cast<size_t>(out));
        }
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned int sumLength = 0;
        EVP_DigestFinal_ex(md, sum, &sumLength);
        benchmark::DoNotOptimize(sum);
        EVP_CIPHER_CTX_free(ctx);
        EVP_MD_CTX_free(md);
    }
    // The cipher came from the legacy provider, so it is released before that provider is
    // unloaded.
    EVP_CIPHER_free(rc4);
    OSSL_PROVIDER_unload(legacy);
    if (base) OSSL_PROVIDER_unload(base);
    Report(state, f.bytes.size());
}

// Wall-clock time is used for the rates, so waiting for the disk counts as well as processor time.
BENCHMARK(BM_ProjectCrypt_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectCrypt_ZuCryptExAndSha1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectCrypt_OpenSslRc4AndSha1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
