// The backup file, checked against an implementation outside the program and for every way a
// file can be damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backup/format.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::backup {
namespace {

namespace fs = std::filesystem;

// The script is found from the path of this source file: two steps up from
// tests/backup/format_test.cpp is tests, so the source tree must still be there when the test
// runs.
const fs::path kOutside = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "fvb1_outside.py";

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A file that is missing gives empty bytes and no error, so it shows up as a failed comparison in
// the caller.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Goes through the shell, so each argument is single-quoted to keep "Shop pass 1" in one piece;
// none may hold a single quote itself. The script's own messages are thrown away and only its
// status counts: 0 is success.
int outside(const std::string& mode, const std::string& passphrase, const fs::path& in, const fs::path& out) {
    const std::string cmd = "/usr/bin/python3 '" + kOutside.string() + "' " + mode + " '" + passphrase + "' '" +
                            in.string() + "' '" + out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str());
}

// Folds success and failure into one string, so a single comparison checks both that a file was
// refused and why.
std::string refusal(const Bytes& file, std::string_view passphrase) {
    auto r = decrypt_backup(file, passphrase);
    return r.ok() ? "opened" : r.error().display();
}

// An image that looks like what the program seals: a SQLite header and some pages' worth.
Bytes sample_image(std::size_t n = 5000) {
    Bytes image(n);
    // The length is given because the literal holds a NUL: without it the view would stop at 15
    // characters and lose the header's last byte.
    const std::string_view header{"SQLite format 3\0", 16};
    // Byte 16 is 16 * 7 + 3 = 115, and values wrap at 256. The header is laid over the first 16
    // bytes afterwards, so n must be at least 16.
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::copy(header.begin(), header.end(), image.begin());
    return image;
}

TEST(BackupFormat, FileSealedOutsideOpensAndOursOpensOutside) {
    test_support::TempDir dir;
    const Bytes image = sample_image();
    write_file(dir.path() / "image", image);

    ASSERT_EQ(outside("seal", "Shop pass 1", dir.path() / "image", dir.path() / "outside.enc"), 0)
        << "needs python3-argon2 and python3-cryptography (scripts/install-deps)";
    const Bytes theirs = read_file(dir.path() / "outside.enc");
    auto opened = decrypt_backup(theirs, "Shop pass 1");
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    EXPECT_EQ(opened.value(), image);

    auto ours = seal_backup(image, "Shop pass 1");
    ASSERT_TRUE(ours.ok());
    write_file(dir.path() / "ours.enc", ours.value());
    ASSERT_EQ(outside("open", "Shop pass 1", dir.path() / "ours.enc", dir.path() / "back"), 0);
    EXPECT_EQ(read_file(dir.path() / "back"), image);
    // The outside side refuses another passphrase too, so the test above is not vacuous.
    EXPECT_NE(outside("open", "Shop pass 2", dir.path() / "ours.enc", dir.path() / "back2"), 0);
}

// The parts checked are 4 bytes of magic, 16 of salt, 12 of nonce, then the ciphertext and a
// 16-byte tag: 48 bytes over the image, so 4096 become 4144. Both files come from the same image
// and passphrase, so what differs between them comes from the sealing.
TEST(BackupFormat, LayoutAndFreshSaltAndNonceEveryTime) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
        // Sizes 0 and 1 are raised to 16, the least sample_image can fill.
        const Bytes image = sample_image(n < 16 ? 16 : n);
        auto a = seal_backup(image, "pw");
        auto b = seal_backup(image, "pw");
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(a.value().size(), image.size() + 48);
        EXPECT_EQ(std::string(a.value().begin(), a.value().begin() + 4), "FVB1");
        EXPECT_TRUE(std::equal(a.value().begin(), a.value().begin() + 4, b.value().begin()));
        EXPECT_FALSE(std::equal(a.value().begin() + 4, a.value().begin() + 20, b.value().begin() + 4)) << "salt";
        EXPECT_FALSE(std::equal(a.value().begin() + 20, a.value().begin() + 32, b.value().begin() + 20)) << "nonce";
        EXPECT_FALSE(std::equal(a.value().begin() + 32, a.value().end(), b.value().begin() + 32)) << "sealed part";
        auto back = decrypt_backup(b.value(), "pw");
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.value(), image);
    }
}

// The line between the two refusals is at 32 bytes, the length of magic, salt and nonce. From
// there on a file with the magic is judged by its passphrase, even at 47 bytes, one short of the
// smallest sealed file.
TEST(BackupFormat, ShortAndForeignFiles) {
    Bytes magic32 = bytes_of("FVB1");
    magic32.resize(32, 0x41);
    Bytes lower = magic32;
    lower[0] = 'f', lower[1] = 'v', lower[2] = 'b';
    Bytes magic31 = magic32;
    magic31.resize(31);
    struct Case {
        const char* what;
        Bytes file;
        std::string_view expected;
    } cases[] = {
        {"empty", {}, kNotABackup},
        {"31 bytes with the magic", magic31, kNotABackup},
        {"32 bytes with the magic", magic32, kWrongPassphrase},
        {"47 bytes with the magic", [&] { Bytes b = magic32; b.resize(47, 1); return b; }(), kWrongPassphrase},
        {"lower-case magic", lower, kNotABackup},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.file, "pw"), c.expected) << c.what;
}

TEST(BackupFormat, AnyChangedByteFromOffsetFourOrACutIsRefused) {
    const Bytes image = sample_image(3000);
    auto sealed = seal_backup(image, "pw");
    ASSERT_TRUE(sealed.ok());
    const Bytes& file = sealed.value();
    // 3000 + 48 = 3048, so n - 17 = 3031 is the last byte of ciphertext and n - 16 = 3032 the
    // first of the tag.
    const std::size_t n = file.size();
    // Salt, nonce, ciphertext and tag: both ends of each.
    for (std::size_t at : {std::size_t{4}, std::size_t{19}, std::size_t{20}, std::size_t{31}, std::size_t{32}, n / 2,
                           n - 17, n - 16, n - 1}) {
        Bytes changed = file;
        // Flipping a bit changes the byte whatever it held; a fixed value could match what was
        // already there.
        changed[at] ^= 0x01;
        EXPECT_EQ(refusal(changed, "pw"), kWrongPassphrase) << "byte " << at;
    }
    // 1 shortens the tag, 16 removes it, 17 takes a byte of ciphertext too, and n - 32 leaves the
    // bare 32 bytes. A longer cut would get the other refusal.
    for (std::size_t cut : {std::size_t{1}, std::size_t{16}, std::size_t{17}, n - 32}) {
        Bytes shorter(file.begin(), file.end() - static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(refusal(shorter, "pw"), kWrongPassphrase) << "cut " << cut;
    }
    EXPECT_EQ(refusal(file, "pw "), kWrongPassphrase) << "a trailing space is another passphrase";
    EXPECT_EQ(refusal(file, "pw"), "opened");
}

TEST(BackupFormat, OpeningTriesTheTextAsReceivedThenTrimmed) {
    const Bytes image = sample_image();
    auto spaced = seal_backup(image, "  shop pass ");
    auto plain = seal_backup(image, "shop pass");
    ASSERT_TRUE(spaced.ok() && plain.ok());
    const std::vector<std::string> both{"  shop pass ", "shop pass"};
    EXPECT_TRUE(decrypt_backup_any(spaced.value(), both).ok());
    EXPECT_TRUE(decrypt_backup_any(plain.value(), both).ok());
    // With every candidate wrong, the answer is the same refusal as for a single passphrase.
    auto wrong = decrypt_backup_any(plain.value(), {"other ", "other"});
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().display(), kWrongPassphrase);
    // This text is exactly 32 bytes long, so it is refused for its missing magic and not for its
    // length.
    auto foreign = decrypt_backup_any(bytes_of("not a backup at all, not at all!"), both);
    ASSERT_FALSE(foreign.ok());
    EXPECT_EQ(foreign.error().display(), kNotABackup);
}

// The salt is fixed, so only the passphrase can change the key. Equal input must give an equal
// key, or a file could not be opened again from the salt it carries.
TEST(BackupFormat, KeyDerivationUsesThePassphraseBytesExactly) {
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto a = derive_key("pass", salt);
    auto b = derive_key("pass ", salt);
    auto c = derive_key("pass", salt);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_NE(a.value(), b.value());
    EXPECT_EQ(a.value(), c.value());
}

}  // namespace
}  // namespace ferovanta::backup
