/*
 * Checks the Drive client against a fake Google server: the exact addresses and upload body it
 * builds, how it reads file records, and what it makes of good, refused and incomplete replies.
 * The fixture links a data folder to the fake, and the api calls then find their token there.
 * Listing and uploading both look up the backup folder first and create it when the search finds
 * none. Scripted replies are used up in order, one per matching request, after which the fake
 * answers from its own state. Since the folder search and the listing are both a GET on the same
 * path, a test that scripts a whole listing queues two replies.
 */
#include <gtest/gtest.h>

#include "drive/api.hpp"
#include "drive/oauth.hpp"
#include "drive/support.hpp"

using namespace ferovanta;
using namespace ferovanta::drive;
using json = nlohmann::ordered_json;

namespace {

struct DriveApi : ::testing::Test {
    test_support::FakeGoogle google;
    test_support::TempDir data;
    // Without a link the calls would stop at kNotConnected before sending anything. The test of
    // that answer uses a second, unlinked folder.
    void SetUp() override { google.link(data.path()); }
    // The expected addresses are built from the fake's own origin, so only the path and query are
    // fixed text.
    std::string origin() const { return google.fake.origin(); }
    std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
    // Builds the error body Drive sends with a refusal. The client appends its message to the
    // status line, as in "HTTP 401 Unauthorized: Invalid Credentials".
    std::string drive_error(int status, const std::string& message) {
        return json{{"error", {{"code", status}, {"message", message}}}}.dump();
    }
};

}  // namespace

TEST_F(DriveApi, ExactAddresses) {
    // Query values are form-encoded: a space becomes "+" and a quote %27. Ids in a path, tested
    // further down, have a space as %20 instead.
    EXPECT_EQ(api::folder_search_url(),
              origin() + "/drive/v3/files?q=mimeType%3D%27application%2Fvnd.google-apps.folder%27+and+name%3D%27Ferovanta"
                         "%27+and+trashed%3Dfalse&fields=files%28id%2Cname%29&spaces=drive");
    EXPECT_EQ(api::list_url("1AbC-x_9"), origin() + "/drive/v3/files?q=%271AbC-x_9%27+in+parents+and+trashed%3Dfalse"
                                                    "&fields=files%28id%2Cname%2Csize%2CcreatedTime%29&orderBy=createdTime+desc");
    EXPECT_EQ(api::folder_create_url(), origin() + "/drive/v3/files");
    EXPECT_EQ(api::upload_url(), origin() + "/upload/drive/v3/files?uploadType=multipart");
    // An id has to stay one path segment, so everything except letters, digits, "-" and "_" is
    // escaped, dots and slashes included. Text outside ASCII is escaped byte by byte: é is C3 A9
    // in UTF-8 and becomes %C3%A9.
    const std::pair<std::string, std::string> ids[] = {
        {"1AbC-x_9", "1AbC-x_9"},
        {"../../_fake/reset", "%2E%2E%2F%2E%2E%2F_fake%2Freset"},
        {"a b?c#d&e=%", "a%20b%3Fc%23d%26e%3D%25"},
        {"\xC3\xA9~.", "%C3%A9%7E%2E"},
    };
    for (const auto& [id, escaped] : ids)
        EXPECT_EQ(api::download_url(id), origin() + "/drive/v3/files/" + escaped + "?alt=media") << id;
}

TEST_F(DriveApi, TheMultipartBodyByteForByte) {
    // Bytes that a text conversion would damage: a NUL, a byte that is not valid UTF-8, a line
    // end, and two dashes like the start of a boundary.
    const std::vector<std::uint8_t> file = {0x00, 0xFF, '\r', '\n', '-', '-'};
    // The file part is built with an explicit length of 6, because a plain literal would end at
    // its leading NUL. The quote in the folder id must come out escaped in the JSON part.
    const std::string expected = std::string("--ferovanta_boundary_a1b2c3\r\n") +
                                 "Content-Type: application/json; charset=UTF-8\r\n\r\n" +
                                 "{\"name\":\"backup-1700000000000.enc\",\"parents\":[\"F\\\"1\"]}" +
                                 "\r\n--ferovanta_boundary_a1b2c3\r\n" + "Content-Type: application/octet-stream\r\n\r\n" +
                                 std::string("\x00\xFF\r\n--", 6) + "\r\n--ferovanta_boundary_a1b2c3--\r\n";
    EXPECT_EQ(api::multipart_body("F\"1", "backup-1700000000000.enc", file), expected);
}

TEST(DriveFileRecord, SizeAndMissingMembers) {
    // Drive sends sizes as decimal strings, so a JSON number is not accepted and reads as 0. The
    // whole string must parse: "12a" and " 5" give 0, while a sign is allowed. INT64_MAX still
    // fits; one more overflows and gives 0.
    const std::pair<json, std::int64_t> sizes[] = {
        {json::object(), 0},
        {json{{"size", "123"}}, 123},
        {json{{"size", 123}}, 0},
        {json{{"size", "12a"}}, 0},
        {json{{"size", ""}}, 0},
        {json{{"size", " 5"}}, 0},
        {json{{"size", "+7"}}, 7},
        {json{{"size", "-7"}}, -7},
        {json{{"size", "9223372036854775807"}}, INT64_MAX},
        {json{{"size", "9223372036854775808"}}, 0},
    };
    for (const auto& [resource, size] : sizes) EXPECT_EQ(DriveFile::from_json(resource).size, size) << resource.dump();
    // Members of the wrong type read as empty, just like absent ones, and so does a record that is
    // not an object at all. The output always has the same four members in the same order, with
    // createdTime renamed to created.
    EXPECT_EQ(DriveFile::from_json(json{{"id", 5}, {"name", nullptr}}).to_json().dump(),
              R"({"id":"","name":"","size":0,"created":""})");
    EXPECT_EQ(DriveFile::from_json(json::array()).to_json().dump(), R"({"id":"","name":"","size":0,"created":""})");
    EXPECT_EQ(DriveFile::from_json(json{{"createdTime", "2026-01-02T03:04:05.000Z"}, {"name", "b.enc"}, {"id", "x"},
                                        {"size", "9"}})
                  .to_json()
                  .dump(),
              R"({"id":"x","name":"b.enc","size":9,"created":"2026-01-02T03:04:05.000Z"})");
}

TEST_F(DriveApi, TheFirstUseMakesTheFolderThenUploadsListAndDownload) {
    // Even a listing creates the folder when there is none, so the later calls have one to find.
    auto empty = api::list_backups(data.path());
    ASSERT_TRUE(empty.ok()) << empty.error().display();
    EXPECT_TRUE(empty->empty());
    ASSERT_EQ(google.drive()["folders"].size(), 1u);
    EXPECT_EQ(google.drive()["folders"][0]["name"], "Ferovanta");

    // Drive does not require unique names, so the second upload becomes a new file with its own id
    // and does not replace the first.
    auto first = api::upload_backup(data.path(), "backup-1.enc", bytes("first"));
    auto second = api::upload_backup(data.path(), "backup-1.enc", bytes("second!"));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(google.drive()["folders"].size(), 1u) << "the folder is found again, not made again";

    auto listed = api::list_backups(data.path());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].id, *second) << "newest first";
    // The 7 bytes of "second!" confirm that the first entry is the later upload, since both have
    // the same name.
    EXPECT_EQ((*listed)[0].size, 7);
    EXPECT_EQ((*listed)[1].name, "backup-1.enc");

    auto got = api::download_file(data.path(), *first);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, "first");
    // The token request is exempt because it is the one that obtains the access token. For the
    // others, at() throws when the header is missing, which also fails the test.
    for (const auto& r : google.fake.requests()) {
        if (r.path == "/token") continue;
        EXPECT_EQ(r.headers.at("authorization").rfind("Bearer ya29.fake-", 0), 0u) << r.path;
    }
}

TEST_F(DriveApi, RefusedRepliesAreErrorsNotResults) {
    // A refused search must not lead to a second folder.
    google.fake.script("GET", "/drive/v3/files", {.status = 401, .body = drive_error(401, "Invalid Credentials")});
    auto listed = api::list_backups(data.path());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().display(), "Google Drive error: HTTP 401 Unauthorized: Invalid Credentials");
    // Creating a folder and listing use the same path as the search, so a single request shows
    // that neither followed.
    EXPECT_TRUE(google.fake.requests("/drive/v3/files").size() == 1u);
    EXPECT_TRUE(google.drive()["folders"].empty());

    // A refused listing is no empty list.
    google.fake.script("GET", "/drive/v3/files", {.body = R"({"files":[{"id":"F1","name":"Ferovanta"}]})"});
    // The reply queued before this one answers the folder search; this one answers the listing. An
    // HTML body holds no message to add, so the error ends at the status.
    google.fake.script("GET", "/drive/v3/files", {.status = 500, .body = "<html>oops</html>", .content_type = "text/html"});
    listed = api::list_backups(data.path());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().display(), "Google Drive error: HTTP 500 Internal Server Error");

    // A refused download is Drive's refusal, not a damaged backup.
    auto got = api::download_file(data.path(), "no-such-id");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), "Google Drive error: HTTP 404 Not Found: File not found: no-such-id.");

    // Only the upload itself is refused. The folder search and creation before it get the fake's
    // ordinary answers.
    google.fake.script("POST", "/upload/drive/v3/files",
                       {.status = 403, .body = drive_error(403, "The user's Drive storage quota has been exceeded.")});
    auto sent = api::upload_backup(data.path(), "backup-2.enc", bytes("x"));
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().display(), "Google Drive error: HTTP 403 Forbidden: The user's Drive storage quota has been exceeded.");
}

TEST_F(DriveApi, SuccessfulRepliesWithoutTheirMember) {
    // An empty search leads to creating the folder, and a creation reply without an id gives
    // nothing to upload into or list.
    google.fake.script("GET", "/drive/v3/files", {.body = R"({"files":[]})"});
    google.fake.script("POST", "/drive/v3/files", {.body = R"({"kind":"drive#file"})"});
    auto listed = api::list_backups(data.path());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().display(), "Failed to create Drive folder");

    // The id alone is enough to use a found folder. A successful listing without "files" counts as
    // empty, unlike the refused one above.
    google.fake.script("GET", "/drive/v3/files", {.body = R"({"files":[{"id":"F1"}]})"});
    google.fake.script("GET", "/drive/v3/files", {.body = R"({"nextPageToken":"p"})"});
    listed = api::list_backups(data.path());
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty());

    google.fake.script("GET", "/drive/v3/files", {.body = R"({"files":[{"id":"F1"}]})"});
    google.fake.script("POST", "/upload/drive/v3/files", {.body = R"({"kind": "drive#file", "name": "b"})"});
    auto sent = api::upload_backup(data.path(), "b", bytes("x"));
    ASSERT_FALSE(sent.ok());
    // The error quotes the reply after parsing and writing it out again, which is why the spaces
    // of the scripted body are gone.
    EXPECT_EQ(sent.error().display(), R"(Upload failed: {"kind":"drive#file","name":"b"})");

    // One reply is enough here: the search fails to decode, so no listing is sent.
    google.fake.script("GET", "/drive/v3/files", {.body = "<html>sign in</html>", .content_type = "text/html"});
    listed = api::list_backups(data.path());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().display(), "Google Drive error: error decoding response body");
}

TEST_F(DriveApi, AnIdCannotMoveTheTokenElsewhere) {
    // Unescaped, the dot segments would take the bearer token to the fake's own state page, whose
    // answer would come back as the "file".
    auto got = api::download_file(data.path(), "../../../_fake/google/state");
    // The streamed value is evaluated only when the assertion fails, which is when there is a
    // value to show.
    ASSERT_FALSE(got.ok()) << *got;
    EXPECT_EQ(got.error().display(), "Google Drive error: HTTP 404 Not Found: File not found: ../../../_fake/google/state.");
    const auto received = google.fake.requests();
    ASSERT_FALSE(received.empty());
    // The token request comes before the download, so the last request is the download. The fake
    // records decoded paths; the kept /drive/v3/files/ prefix shows that the dots were sent
    // escaped.
    EXPECT_EQ(received.back().path, "/drive/v3/files/../../../_fake/google/state") << "decoded by the fake, as Drive would";
}

TEST_F(DriveApi, NotLinkedAndNotConfigured) {
    test_support::TempDir other;
    EXPECT_EQ(api::list_backups(other.path()).error().display(), kNotConnected);
    EXPECT_EQ(api::download_file(other.path(), "x").error().display(), kNotConnected);
    // Taking the test origin away leaves the build without a Google client, so even the linked
    // folder is answered with kNotAvailable. It comes last because the checks above need the
    // origin.
    net::testing::set_test_origin(std::nullopt);
    EXPECT_EQ(api::upload_backup(data.path(), "b", bytes("x")).error().display(), kNotAvailable);
    EXPECT_TRUE(google.fake.requests().empty()) << "nothing reached Google";
}
