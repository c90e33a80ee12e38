#include "backup/secrets.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/protected_store.hpp"
#include "util/text.hpp"

namespace ferovanta::secrets {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

// The whole file, or none when it does not exist; any other failure (no permission, a folder in
// its place) is an error.
Result<std::optional<std::string>> read_existing(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return AppError::io(errno);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return AppError::io(e);
        }
        if (n == 0) break;
        // An id is 64 characters; anything this long is not one, and need not be read whole.
        if (out.size() > 4096) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(out));
}

bool well_formed_id(std::string_view id) {
    return id.size() == 64 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Writes `bytes` to `path` with owner-only permissions, flushed to disk.
Status write_private(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return AppError::io(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return AppError::io(e);
        }
        done += static_cast<std::size_t>(w);
    }
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return AppError::io(e);
    }
    if (::close(fd) != 0) return AppError::io(errno);
    return {};
}

}  // namespace

Status make_secrets_dir(const fs::path& data_dir) {
    std::error_code ec;
    fs::create_directories(secrets_dir(data_dir), ec);
    if (ec) return AppError::io(ec.value());
    ::chmod(secrets_dir(data_dir).c_str(), 0700);
    return {};
}

fs::path secrets_dir(const fs::path& data_dir) { return data_dir / "secrets"; }
fs::path passphrase_file(const fs::path& data_dir) { return secrets_dir(data_dir) / "backup_passphrase.dpapi"; }

std::optional<std::string> read_backup_passphrase(const fs::path& data_dir) {
    auto blob = read_all(passphrase_file(data_dir));
    if (!blob) return std::nullopt;
    auto text = platform::unprotect(*blob, data_dir);
    if (!text || !valid_utf8(*text)) return std::nullopt;
    return text;
}

Status store_backup_passphrase(const fs::path& data_dir, std::string_view value) {
    const fs::path file = passphrase_file(data_dir);
    std::error_code ec;
    if (value.empty()) {
        fs::remove(file, ec);
        return {};
    }
    FV_ASSIGN(std::string blob, platform::protect(value, data_dir));
    FV_CHECK(make_secrets_dir(data_dir));
    fs::path tmp = file;
    tmp.replace_extension("tmp");
    FV_CHECK(write_private(tmp, blob));
    // rename() replaces the old file in one step, so a reader sees the old blob or the new one.
    if (::rename(tmp.c_str(), file.c_str()) != 0) return AppError::io(errno);
    return {};
}

namespace {

std::string to_hex(const unsigned char* raw, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += hex[raw[i] >> 4];
        out += hex[raw[i] & 15];
    }
    return out;
}

// The 64-hex-digit value kept in "secrets/{name}", made from the secure random source the first
// time. A file that is there is never replaced: one that cannot be read or does not hold such a
// value is reported (as `label`) and left for a person. Two first uses at once agree on one value.
Result<std::string> made_once(const fs::path& data_dir, const char* name, const char* label) {
    const fs::path file = secrets_dir(data_dir) / name;
    auto existing = read_existing(file);
    if (!existing.ok()) {
        return AppError::message(std::string("The ") + label + " file " + file.string() + " cannot be read: " +
                                 existing.error().display());
    }
    if (existing.value()) {
        std::string id = util::trim_ws(**existing);
        if (!well_formed_id(id)) return AppError::message(std::string("The ") + label + " file " + file.string() + " is damaged");
        return id;
    }
    unsigned char raw[32];
    unsigned char tag[8];
    if (RAND_bytes(raw, sizeof raw) != 1 || RAND_bytes(tag, sizeof tag) != 1)
        return AppError::message("No secure random source is available.");
    const std::string id = to_hex(raw, sizeof raw);
    FV_CHECK(make_secrets_dir(data_dir));
    // A temporary name of this caller's own, so that a second first use cannot overwrite it
    // between the write and the link.
    fs::path tmp = file;
    tmp += ".tmp." + to_hex(tag, sizeof tag);
    FV_CHECK(write_private(tmp, id));
    // link() rather than rename(): it fails when another caller made the file first, whose value
    // then stands.
    const int linked = ::link(tmp.c_str(), file.c_str());
    const int e = errno;
    ::unlink(tmp.c_str());
    if (linked != 0) {
        if (e == EEXIST) return made_once(data_dir, name, label);
        return AppError::io(e);
    }
    return id;
}

}  // namespace

// The id is the shop's identity to its trade partners.
Result<std::string> computer_id(const fs::path& data_dir) { return made_once(data_dir, "computer_id", "Computer ID"); }

Result<std::string> installation_key(const fs::path& data_dir) {
    return made_once(data_dir, "installation_key", "installation key");
}

}  // namespace ferovanta::secrets

namespace ferovanta::backup {

Result<std::string> resolve_passphrase(const std::filesystem::path& data_dir, const std::optional<std::string>& typed) {
    if (typed) {
        std::string t = util::trim_ws(*typed);
        if (!t.empty()) return t;
    }
    auto stored = secrets::read_backup_passphrase(data_dir);
    if (!stored) return AppError::message("No stored backup passphrase — enter it again in Backup settings.");
    if (util::trim_ws(*stored).empty())
        return AppError::message("No backup passphrase is set. Open Backup and choose one — it cannot be recovered later.");
    return *stored;
}

Result<std::vector<std::string>> opening_passphrases(const std::filesystem::path& data_dir,
                                                     const std::optional<std::string>& typed) {
    std::string received;
    if (typed && !util::trim_ws(*typed).empty()) {
        received = *typed;
    } else {
        FV_ASSIGN(received, resolve_passphrase(data_dir, std::nullopt));
    }
    std::vector<std::string> out{received};
    std::string trimmed = util::trim_ws(received);
    if (trimmed != received) out.push_back(std::move(trimmed));
    return out;
}

}  // namespace ferovanta::backup
