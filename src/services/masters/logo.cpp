#include "services/masters/logo.hpp"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "database/db.hpp"
#include "util/files.hpp"
#include "util/time.hpp"

namespace ferovanta::services::masters {

namespace fs = std::filesystem;

namespace {

constexpr ImageKind kPng{"png", "image/png"};
constexpr ImageKind kJpeg{"jpg", "image/jpeg"};
constexpr ImageKind kGif{"gif", "image/gif"};
constexpr ImageKind kWebp{"webp", "image/webp"};
constexpr std::string_view kExtensions[] = {"png", "jpg", "gif", "webp"};

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A logo is not a secret: readable by all, like the other files of the data folder.
Status replace_file(const fs::path& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
    return util::replace_file(folder, ".logo-upload-", name, bytes, 0644);
}

// The file's bytes when it is a regular file of at most kMaxLogoBytes; none otherwise. The type
// and size are taken from the opened descriptor, so a path swapped after the test is caught too,
// and a FIFO cannot hold the open.
std::optional<std::vector<std::uint8_t>> read_small_regular_file(const fs::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxLogoBytes) return std::nullopt;
    // One byte more than allowed, to notice a file that grew since fstat.
    std::vector<std::uint8_t> buf(kMaxLogoBytes + 1);
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(file.fd, buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxLogoBytes) return std::nullopt;
    buf.resize(got);
    return buf;
}

}  // namespace

std::optional<ImageKind> sniff_image(std::span<const std::uint8_t> b) {
    if (b.size() < 3) return std::nullopt;
    if (b.size() >= 8 && b[0] == 0x89) {
        static constexpr std::uint8_t kSig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        for (std::size_t i = 0; i < 8; ++i) {
            if (b[i] != kSig[i]) return std::nullopt;
        }
        return kPng;
    }
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return kJpeg;
    if (b.size() >= 4 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') return kGif;
    if (b.size() >= 12 && b[0] == 'R' && b[1] == 'I' && b[2] == 'F' && b[3] == 'F' && b[8] == 'W' && b[9] == 'E' &&
        b[10] == 'B' && b[11] == 'P')
        return kWebp;
    return std::nullopt;
}

fs::path logo_folder(const fs::path& data_dir) { return data_dir / "branding"; }

void remove_logo_files(const fs::path& folder, std::optional<std::string_view> keep) {
    for (std::string_view ext : kExtensions) {
        if (keep && *keep == ext) continue;
        std::error_code ec;
        fs::remove(folder / ("logo." + std::string(ext)), ec);
    }
}

Status set_logo_path(database::Db& db, const std::optional<std::string>& name) {
    return db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(tx.execute("UPDATE company_profile SET logo_path = ?1, updated_at = ?2 WHERE id = 1",
                            {name, unix_now_millis()}));
        return {};
    });
}

Result<std::string> store_logo(database::Db& db, const fs::path& folder, std::span<const std::uint8_t> bytes) {
    FV_CHECK(error::ensure(!bytes.empty(), "That file is empty"));
    FV_CHECK(error::ensure(bytes.size() <= kMaxLogoBytes, "That image is larger than 2 MB. Please use a smaller logo."));
    const std::optional<ImageKind> kind = sniff_image(bytes);
    FV_CHECK(error::ensure(kind.has_value(), "That file is not an image. Use a PNG, JPG, GIF or WEBP file."));

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return AppError::io(ec.message(), ec.value());
    const std::string name = "logo." + std::string(kind->extension);
    FV_CHECK(replace_file(folder, name, bytes));
    FV_CHECK(set_logo_path(db, name));
    // Only now is the new logo both on disk and recorded; the other kinds can go.
    remove_logo_files(folder, kind->extension);
    return name;
}

std::optional<std::string> logo_data_url(const fs::path& folder, const std::string& logo_path) {
    const fs::path joined = folder / logo_path;
    fs::path chosen;
    struct stat st {};
    if (::stat(joined.c_str(), &st) == 0) {
        chosen = joined;
    } else if (fs::path(logo_path).is_absolute()) {
        // Books from older versions recorded the logo's full path.
        chosen = logo_path;
    } else {
        return std::nullopt;
    }
    auto bytes = read_small_regular_file(chosen);
    if (!bytes) return std::nullopt;
    const std::optional<ImageKind> kind = sniff_image(*bytes);
    if (!kind) return std::nullopt;
    return "data:" + std::string(kind->mime) + ";base64," + base64(*bytes);
}

std::string base64(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

}  // namespace ferovanta::services::masters
