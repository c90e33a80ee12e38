/*
 * Tests the logo at two levels: image sniffing and base64 are called directly, while upload,
 * display and clearing run as commands against a Books with its own data folder. An upload is
 * checked for emptiness, size and kind, then saved in the branding folder as logo plus an
 * extension, and that name goes into logo_path. Display follows the path back and answers a data
 * URL. Row and folder can drift apart, so the tests inspect both and sometimes change one by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "services/masters/logo.hpp"
#include "test_support/books.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using test_support::Books;
namespace fs = std::filesystem;
namespace masters = services::masters;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kEmpty = "That file is empty";
const std::string kTooLarge = "That image is larger than 2 MB. Please use a smaller logo.";
const std::string kNotImage = "That file is not an image. Use a PNG, JPG, GIF or WEBP file.";

// Gives the eight-byte PNG signature followed by filler up to the wanted size. Sizes under 8 are
// raised to 8, so the signature is never cut short. No decoder would accept the result, but
// sniffing looks no further than the signature.
Bytes png(std::size_t size = 16) {
    Bytes b{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    b.resize(std::max<std::size_t>(size, 8), 0x42);
    return b;
}
Bytes gif() { return {'G', 'I', 'F', '8', '9', 'a', 0x00}; }
// In this format the four bytes after RIFF hold a length. 1, 2, 3, 4 is not the length of this
// buffer, so accepting it shows that sniffing skips that field.
Bytes webp() { return {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P', 'V', 'P', '8'}; }

// A byte vector turns into a JSON array of numbers, which is the form the upload command receives.
json bytes_arg(const Bytes& b) { return {{"bytes", b}}; }

// Directory order is unspecified, so the names are sorted before they are compared. With the
// error_code, a folder that doesn't exist gives an empty list and no exception. Subfolders are
// listed like files.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces an existing file but does not create its folder, so branding must already exist when a
// test writes into it.
void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The kind comes from the leading bytes alone; no file name is involved.
TEST(LogoSniff, KindsByFirstBytes) {
    struct Case {
        Bytes bytes;
        const char* ext;  // nullptr: not an image
    };
    // Only the last signature byte is changed, so a check that stopped after seven bytes would
    // wrongly call this a PNG.
    Bytes damaged = png();
    damaged[7] = 0x0B;
    // The short samples mark how many bytes each kind needs. JPEG is known from three bytes but
    // not from two, and GIF from the four bytes GIF8, without the rest of its version. WEBP needs
    // all twelve: RIFF alone is shared with WAVE sound files, and eleven bytes ending in WEB are
    // refused.
    const Case cases[] = {
        {{}, nullptr},
        {{0xFF, 0xD8}, nullptr},
        {{0xFF, 0xD8, 0xFF}, "jpg"},
        {{0xFF, 0xD8, 0xFE, 0xE0}, nullptr},
        {png(8), "png"},
        {damaged, nullptr},
        // A short file beginning 89 is not judged as a PNG at all, and is no other kind.
        {{0x89, 0x50, 0x4E, 0x47}, nullptr},
        {{'G', 'I', 'F', '8'}, "gif"},
        {{'G', 'I', 'F', '7', 'a'}, nullptr},
        {webp(), "webp"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, nullptr},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B'}, nullptr},
        {{'%', 'P', 'D', 'F', '-'}, nullptr},
    };
    for (const auto& c : cases) {
        const auto kind = masters::sniff_image(c.bytes);
        if (c.ext == nullptr) {
            EXPECT_FALSE(kind.has_value()) << c.bytes.size();
        } else {
            ASSERT_TRUE(kind.has_value()) << c.ext;
            EXPECT_EQ(kind->extension, c.ext);
        }
    }
    EXPECT_EQ(masters::sniff_image(png())->mime, "image/png");
    EXPECT_EQ(masters::sniff_image(Bytes{0xFF, 0xD8, 0xFF})->mime, "image/jpeg");
    EXPECT_EQ(masters::sniff_image(gif())->mime, "image/gif");
    EXPECT_EQ(masters::sniff_image(webp())->mime, "image/webp");
}

// Refused uploads must leave neither a branding folder nor a changed row, which also means the
// checks run before any folder is created. Because nothing changes, one Books can serve every
// case.
TEST(LogoSet, RefusalsInOrderChangeNothing) {
    Books b;
    struct Case {
        Bytes bytes;
        std::string expected;
    };
    Bytes damaged = png();
    damaged[7] = 0x00;
    // The oversized PNG shows that a valid kind does not excuse its size. The oversized buffer of
    // zeros breaks both rules and must get the size message.
    const Case cases[] = {
        {{}, kEmpty},
        {png(masters::kMaxLogoBytes + 1), kTooLarge},
        {Bytes(masters::kMaxLogoBytes + 1, 0), kTooLarge},  // size before kind
        {damaged, kNotImage},
        {{'h', 'e', 'l', 'l', 'o'}, kNotImage},
    };
    const json before = b.ok("company_get");
    for (const auto& c : cases) {
        EXPECT_EQ(b.refusal("company_set_logo", bytes_arg(c.bytes)), c.expected) << c.bytes.size();
        EXPECT_FALSE(fs::exists(b.dir.path() / "branding"));
    }
    EXPECT_EQ(b.ok("company_get"), before);
}

// Each upload starts from the state the previous one left, so the order of the steps matters:
// every change of kind has an older file to remove.
TEST(LogoSet, StoresByKindAndAnswersADataUrl) {
    Books b;
    const fs::path branding = b.dir.path() / "branding";

    // Exactly the limit is accepted.
    EXPECT_EQ(b.ok("company_set_logo", bytes_arg(png(masters::kMaxLogoBytes))), "logo.png");
    EXPECT_EQ(fs::file_size(branding / "logo.png"), masters::kMaxLogoBytes);
    EXPECT_EQ(b.ok("company_get")["logo_path"], "logo.png");

    // JPEG data is a JPEG whatever the page called it; the PNG goes.
    EXPECT_EQ(b.ok("company_set_logo", bytes_arg({0xFF, 0xD8, 0xFF})), "logo.jpg");
    EXPECT_EQ(files_in(branding), std::vector<std::string>{"logo.jpg"});
    // Three bytes fill four base64 characters exactly, hence no padding. FF D8 FF splits into the
    // six-bit values 63, 61, 35 and 63, which are written /9j/.
    EXPECT_EQ(b.ok("company_logo"), "data:image/jpeg;base64,/9j/");

    EXPECT_EQ(b.ok("company_set_logo", bytes_arg(gif())), "logo.gif");
    EXPECT_EQ(files_in(branding), std::vector<std::string>{"logo.gif"});
    EXPECT_EQ(b.ok("company_get")["logo_path"], "logo.gif");
    EXPECT_EQ(b.ok("company_logo"), "data:image/gif;base64,R0lGODlhAA==");

    EXPECT_EQ(b.ok("company_set_logo", bytes_arg(webp())), "logo.webp");
    EXPECT_EQ(files_in(branding), std::vector<std::string>{"logo.webp"});
    EXPECT_EQ(b.ok("company_logo"), "data:image/webp;base64,UklGRgECAwRXRUJQVlA4");

    // Same kind again: the file is replaced in place.
    Bytes second = webp();
    // The name stays logo.webp for both uploads, so one extra byte is what proves that the new
    // content was written.
    second.push_back('!');
    EXPECT_EQ(b.ok("company_set_logo", bytes_arg(second)), "logo.webp");
    EXPECT_EQ(read_file(branding / "logo.webp"), second);
    EXPECT_EQ(files_in(branding), std::vector<std::string>{"logo.webp"});
}

// Clearing goes by the known logo names and not just by logo_path: the stray logo.gif goes
// although the row pointed at logo.png. It does not empty the folder, so unrelated files stay.
TEST(LogoClear, RemovesEveryKindAndIsRepeatable) {
    Books b;
    const fs::path branding = b.dir.path() / "branding";
    // Clearing with no folder and no logo succeeds.
    EXPECT_EQ(b.ok("company_clear_logo"), nullptr);

    b.ok("company_set_logo", bytes_arg(png()));
    write_file(branding / "logo.gif", gif());  // a leftover of another kind
    write_file(branding / "notes.txt", {'k', 'e', 'e', 'p'});
    EXPECT_EQ(b.ok("company_clear_logo"), nullptr);
    EXPECT_EQ(files_in(branding), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(b.ok("company_get")["logo_path"], nullptr);
    EXPECT_EQ(b.ok("company_logo"), nullptr);
    EXPECT_EQ(b.ok("company_clear_logo"), nullptr);
}

// Display treats a logo it can't use as no logo: the command still succeeds and answers null. A
// relative logo_path is looked up in the branding folder, while an absolute one is used as it
// stands.
TEST(LogoRead, AnswersNullForAnythingButASmallImageFile) {
    Books b;
    const fs::path branding = b.dir.path() / "branding";
    b.ok("company_set_logo", bytes_arg(png()));
    ASSERT_NE(b.ok("company_logo"), nullptr);

    // Deleted by hand: null, while logo_path stays.
    fs::remove(branding / "logo.png");
    EXPECT_EQ(b.ok("company_logo"), nullptr);
    EXPECT_EQ(b.ok("company_get")["logo_path"], "logo.png");

    // Replaced by hand with something that is not an image.
    write_file(branding / "logo.png", {'<', 's', 'v', 'g', '>'});
    EXPECT_EQ(b.ok("company_logo"), nullptr);

    // An older full path to an image elsewhere is still shown.
    const fs::path elsewhere = b.dir.path() / "old-logo.gif";
    write_file(elsewhere, gif());
    b.exec("UPDATE company_profile SET logo_path = '" + elsewhere.string() + "'");
    EXPECT_EQ(b.ok("company_logo"), "data:image/gif;base64,R0lGODlhAA==");

    struct Case {
        const char* what;
        std::string logo_path;
    };
    // Paths a restored database could carry. None of them may be read, and none may hang.
    const fs::path fifo = b.dir.path() / "pipe";
    // Opening a FIFO for reading waits until someone writes to it, and /dev/zero never ends. The
    // read therefore has to look at the type of file before it opens or loads anything, or this
    // test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = b.dir.path() / "big.png";
    // One byte over the limit but with a valid PNG signature, so size is the only reason to turn
    // it down.
    write_file(big, png(masters::kMaxLogoBytes + 1));
    fs::create_directories(branding / "folder.png");
    fs::create_symlink("/dev/zero", branding / "zero.png");
    const Case cases[] = {
        {"a character device", "/dev/zero"},
        {"a symlink to a device", "zero.png"},
        {"a FIFO", fifo.string()},
        {"a directory", "folder.png"},
        {"the branding folder itself", ""},
        {"an image over the limit", big.string()},
        {"the database, reached upwards", "../ferovanta.db"},
        {"a missing absolute path", (b.dir.path() / "missing.png").string()},
    };
    for (const auto& c : cases) {
        b.exec("UPDATE company_profile SET logo_path = '" + c.logo_path + "'");
        // Uses call() so that success and the null value are checked separately; a refusal would
        // be a failure here even without a crash.
        const commands::Reply r = b.call("company_logo");
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.value, nullptr) << c.what;
    }
}

// Replacing a logo with another kind has to put the new file in place before it changes the row or
// removes the old file. With any other order, a failure halfway would leave the company without a
// logo.
TEST(LogoSet, AFailedWriteKeepsThePreviousLogo) {
    Books b;
    const fs::path branding = b.dir.path() / "branding";
    b.ok("company_set_logo", bytes_arg(png()));
    const json shown = b.ok("company_logo");

    // A folder squatting on the new file's name makes the rename fail.
    fs::create_directories(branding / "logo.gif" / "inside");
    const commands::Reply r = b.call("company_set_logo", bytes_arg(gif()));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["code"], "IO");
    EXPECT_EQ(b.ok("company_get")["logo_path"], "logo.png");
    EXPECT_EQ(read_file(branding / "logo.png"), png());
    EXPECT_EQ(b.ok("company_logo"), shown);
    EXPECT_EQ(files_in(branding), (std::vector<std::string>{"logo.gif", "logo.png"}));  // no temporary left

    // Once the obstacle is gone the same upload goes through.
    fs::remove_all(branding / "logo.gif");
    EXPECT_EQ(b.ok("company_set_logo", bytes_arg(gif())), "logo.gif");
    EXPECT_EQ(files_in(branding), std::vector<std::string>{"logo.gif"});
}

// A regular file named branding takes the place of the folder, so creating it fails. The row must
// then stay without a logo, since a stored name would point at nothing.
TEST(LogoSet, FolderThatCannotBeCreatedIsAnIoError) {
    Books b;
    write_file(b.dir.path() / "branding", {'x'});
    // Validation comes before any file work.
    EXPECT_EQ(b.refusal("company_set_logo", bytes_arg({})), kEmpty);
    const commands::Reply r = b.call("company_set_logo", bytes_arg(png()));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["code"], "IO");
    EXPECT_EQ(b.ok("company_get")["logo_path"], nullptr);
}

TEST(LogoBase64, StandardAlphabetWithPadding) {
    struct Case {
        Bytes in;
        const char* out;
    };
    // The first cases cover each remainder of length divided by three: one byte left over gives
    // two characters and ==, two give three and =, none gives no padding. FB FF BF splits into 62,
    // 63, 62, 63 and so uses both + and /, where the URL-safe alphabet would have - and _.
    const Case cases[] = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
    };
    for (const auto& c : cases) EXPECT_EQ(masters::base64(c.in), c.out);
    // No line breaks, however long.
    EXPECT_EQ(masters::base64(Bytes(3000, 0)).find('\n'), std::string::npos);
}
