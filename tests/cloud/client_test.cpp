// The online backup client against the fake service: the requests it sends, how it reads each
// reply, the storage transfer's headers and refusals, and the download's checks.
#include <gtest/gtest.h>

#include "account/credentials.hpp"
#include "cloud/client.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::cloud {
namespace {

using json = nlohmann::ordered_json;

// Length and digest failures share this text, so a test that sees it cannot tell which check
// fired; the test data has to make that clear.
constexpr const char* kDamaged = "The downloaded backup is incomplete or damaged. Try again, or choose another backup.";

// Flattens a result to one string so that the tables below can hold successes and failures in the
// same column. A failure gives its display text. A JSON success also shows its content, while
// other types give a bare "ok" and need a separate check of the value.
template <class T>
std::string outcome(const Result<T>& r) {
    if (!r.ok()) return r.error().display();
    if constexpr (std::is_same_v<T, json>) return "ok: " + r.value().dump();
    return "ok";
}

backup::Bytes bytes_of(const std::string& text) { return backup::Bytes(text.begin(), text.end()); }

// Builds a backup record as the service would send it. Size and digest are parameters so that a
// test can make them disagree with the stored file. The key order matters, because the JSON type
// keeps insertion order.
json record(const std::string& id, std::uint64_t size, const std::string& sha) {
    return json{{"id", id},           {"file_name", "backup-1.enc"}, {"size_bytes", size},     {"sha256", sha},
                {"machine_id", "m1"}, {"app_version", "0.9.0"},      {"status", "completed"}, {"created_at", "t0"},
                {"completed_at", "t1"}};
}

// Points the client at a local fake service for the length of one test, with a temporary directory
// for the installation's credentials.
struct Cloud : ::testing::Test {
    fakes::FakeServer fake{0, false};
    test_support::TempDir dir;
    Cloud() { net::testing::set_test_origin(fake.origin()); }
    // The test origin is set through a free function and outlives this object, so it has to be
    // cleared; later tests would otherwise still be sent to a server that is gone.
    ~Cloud() override { net::testing::set_test_origin(std::nullopt); }

    // Returns the two credential fields as a piece of JSON without braces, ready to be placed
    // inside an expected body. They are read from the same directory the client is given, so both
    // sides use the same values.
    std::string credentials_text() {
        auto c = account::credentials(dir.path());
        EXPECT_TRUE(c.ok());
        return R"("installation_id":")" + c->installation_id + R"(","installation_key":")" + c->installation_key + "\"";
    }
    // Scripts the reply to an upload request: a backup id and the storage URL for the PUT. A null
    // argument leaves "headers" out altogether, which differs from passing an empty object.
    void ticket(const json& headers, const std::string& put_path = "/put-here") {
        json upload{{"url", fake.origin() + put_path + "?sig=s3cr3t"}};
        if (!headers.is_null()) upload["headers"] = headers;
        fake.script("POST", "/api/backup/uploads", {.body = json{{"backup_id", "b-7"}, {"upload", upload}}.dump()});
    }
    // Scripts both halves of a download: the ticket with its record, then the storage reply. Size
    // and digest are what the record claims and are not worked out from the stored reply, so a
    // test can set them against each other.
    void download_ticket(std::uint64_t size, const std::string& sha, fakes::Reply stored) {
        fake.script("POST", "/api/backup/download",
                    {.body = json{{"url", fake.origin() + "/get-here?sig=x"}, {"backup", record("b-7", size, sha)}}.dump()});
        fake.script("GET", "/get-here", std::move(stored));
    }
};

TEST_F(Cloud, AnUploadSendsTicketFileAndCompletionAsTheServiceExpects) {
    const backup::Bytes file = bytes_of("sealed backup bytes");
    const std::string digest = sha256_hex(file);
    // The ticket carries a wrong length under an oddly cased name. Header names ignore case, so
    // the client has to recognise it in this spelling as well.
    ticket(json{{"content-LENGTH", "999"}, {"Content-Type", "application/octet-stream"}, {"x-amz-meta-tag", "a b"}});
    // Replies are scripted before the call, because upload_backup makes its three requests in one
    // go.
    fake.script("PUT", "/put-here", {.body = ""});
    fake.script("POST", "/api/backup/uploads/complete", {.body = record("b-7", file.size(), digest).dump()});

    auto done = upload_backup(dir.path(), "backup-1.enc", file);
    ASSERT_TRUE(done.ok()) << done.error().display();
    // The result is the record from the completion reply, not one put together from the upload's
    // own arguments.
    EXPECT_EQ(done->to_json(), record("b-7", file.size(), digest));

    const auto sent = fake.requests();
    // Exactly three requests, in this order: ticket, file, completion.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/api/backup/uploads");
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
    // The body's keys are in alphabetical order, which is why the credentials stand between
    // file_name and sha256. The size 19 is the length of "sealed backup bytes".
    EXPECT_EQ(sent[0].body, R"({"app_version":"0.9.0","file_name":"backup-1.enc",)" + credentials_text() +
                                R"(,"sha256":")" + digest + R"(","size_bytes":19})");
    EXPECT_EQ(sent[1].method, "PUT");
    // The query of the ticket's URL must reach storage unchanged, since a signed link depends on
    // it.
    EXPECT_EQ(sent[1].query, "sig=s3cr3t");
    EXPECT_EQ(sent[1].body, "sealed backup bytes");
    EXPECT_EQ(sent[1].headers.at("content-length"), "19") << "the ticket's own length is not copied";
    EXPECT_EQ(sent[1].headers.at("content-type"), "application/octet-stream");
    EXPECT_EQ(sent[1].headers.at("x-amz-meta-tag"), "a b");
    // Without an Expect header the client does not ask storage for an interim reply before it
    // sends the file.
    EXPECT_EQ(sent[1].headers.count("expect"), 0u);
    // Completion names the backup by the id from the ticket and repeats the credentials; size and
    // digest are not sent again.
    EXPECT_EQ(sent[2].body, R"({"backup_id":"b-7",)" + credentials_text() + "}");
}

TEST_F(Cloud, TheListAndDownloadBodiesCarryOnlyTheirFieldsAndTheCredentials) {
    fake.script("POST", "/api/backup/list", {.body = R"({"items":[]})"});
    // The 404 ends the download after its first request, which is enough: the fake has recorded
    // the body by then.
    fake.script("POST", "/api/backup/download", {.status = 404});
    ASSERT_TRUE(list_backups(dir.path()).ok());
    EXPECT_FALSE(download_backup(dir.path(), "  id with blanks ").ok());
    const auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, "{" + credentials_text() + "}");
    // The id goes out with its blanks, neither trimmed nor checked by the client.
    EXPECT_EQ(sent[1].body, R"({"backup_id":"  id with blanks ",)" + credentials_text() + "}");
}

TEST_F(Cloud, ApiRepliesAndWhatTheyGive) {
    // On success, post() turns a body it cannot use (empty, not JSON, or cut off) into null, and
    // list_backups() then fails on the shape. With duplicate keys the last one counts. On any
    // other status the "error" text is shown if it is a string, even an empty one; otherwise a
    // fixed sentence is used. The 302 case shows that redirects are not followed: its target would
    // have given a connection error instead.
    struct Case {
        fakes::Reply reply;
        const char* post;  // what post() gives
        const char* list;  // what list_backups() gives
    } cases[] = {
        {{.body = R"({"items":[]})"}, R"(ok: {"items":[]})", "ok"},
        {{.body = ""}, "ok: null", "Unexpected reply from the backup service: invalid type: null, expected struct Listing"},
        {{.body = "<html>busy</html>"}, "ok: null",
         "Unexpected reply from the backup service: invalid type: null, expected struct Listing"},
        {{.body = R"({"items":[1],"items":[]})"}, R"(ok: {"items":[]})", "ok"},
        {{.body = R"({"items":[]})", .cut_after = 5}, "ok: null",
         "Unexpected reply from the backup service: invalid type: null, expected struct Listing"},
        {{.body = R"({"list":[]})"}, R"(ok: {"list":[]})", "Unexpected reply from the backup service: missing field `items`"},
        {{.status = 404, .body = R"({"error":"No such backup"})"}, "No such backup", "No such backup"},
        {{.status = 400, .body = R"({"error":""})"}, "", ""},
        {{.status = 500, .body = R"({"error":5})"}, "Ferovanta Cloud refused that request",
         "Ferovanta Cloud refused that request"},
        {{.status = 502, .body = "<html>bad gateway</html>"}, "Ferovanta Cloud refused that request",
         "Ferovanta Cloud refused that request"},
        {{.status = 503}, "Ferovanta Cloud refused that request", "Ferovanta Cloud refused that request"},
        {{.status = 302, .redirect = "http://127.0.0.1:1/elsewhere"}, "Ferovanta Cloud refused that request",
         "Ferovanta Cloud refused that request"},
    };
    for (const auto& c : cases) {
        // Scripted twice because each case makes two requests, one through post() and one through
        // list_backups().
        fake.script("POST", "/api/backup/list", c.reply);
        fake.script("POST", "/api/backup/list", c.reply);
        EXPECT_EQ(outcome(post(dir.path(), "/list", json::object())), c.post) << c.reply.status << " " << c.reply.body;
        EXPECT_EQ(outcome(list_backups(dir.path())), c.list) << c.reply.status << " " << c.reply.body;
    }
}

TEST_F(Cloud, ARepliesOverTheCapCountsAsNoReply) {
    // The padding alone is as long as the cap, so the JSON around it takes the body over. The text
    // is valid JSON, so the null comes from its size and not from a parse failure.
    const std::string big = R"({"items":[],"pad":")" + std::string(kMaxApiReply, 'x') + "\"}";
    fake.script("POST", "/api/backup/list", {.body = big});
    EXPECT_EQ(outcome(post(dir.path(), "/list", json::object())), "ok: null");
}

TEST_F(Cloud, NoServiceToReach) {
    // Nothing is expected to listen on port 1 of the local machine, so the connection fails at
    // once and the message names the full address.
    net::testing::set_test_origin("http://127.0.0.1:1");
    EXPECT_EQ(outcome(list_backups(dir.path())),
              "Cannot reach Ferovanta Cloud: error sending request for url (http://127.0.0.1:1/api/backup/list)");
    // Having no origin is a different case from an unreachable one, and the three calls must
    // report it in the same words.
    net::testing::set_test_origin(std::nullopt);
    const std::string none = "Cannot reach Ferovanta Cloud: no address is configured for this service in this build";
    EXPECT_EQ(outcome(list_backups(dir.path())), none);
    EXPECT_EQ(outcome(upload_backup(dir.path(), "backup-1.enc", bytes_of("x"))), none);
    EXPECT_EQ(outcome(download_backup(dir.path(), "b-1")), none);
    // The fake was running all along, so an empty log shows that no call fell back to it.
    EXPECT_TRUE(fake.requests().empty());
}

TEST(StorageRefusal, CodeAndHint) {
    // The code is the text between the first <Code> and the </Code> after it, so a stray closing
    // tag in front does no harm, while a missing one gives "unknown". It is shown as found, blanks
    // included. A hint is added on an exact match alone: "accessdenied" and " AccessDenied " get
    // none. A status without a standard name, such as 599, is still printed with its number.
    struct Case {
        int status;
        const char* body;
        const char* want;
    } cases[] = {
        {403, "", "Cloud storage refused the backup (403 Forbidden, unknown)."},
        {403, "<Error><Message>no</Message></Error>", "Cloud storage refused the backup (403 Forbidden, unknown)."},
        {403, "<Error><Code>AccessDenied</Code></Error>",
         "Cloud storage refused the backup (403 Forbidden, AccessDenied). The upload link expired or was refused. Try again."},
        {403, "<Code>SignatureDoesNotMatch</Code>",
         "Cloud storage refused the backup (403 Forbidden, SignatureDoesNotMatch). The upload link expired or was "
         "refused. Try again."},
        {403, "<Code>accessdenied</Code>", "Cloud storage refused the backup (403 Forbidden, accessdenied)."},
        {403, "<Code>RequestTimeTooSkewed</Code>",
         "Cloud storage refused the backup (403 Forbidden, RequestTimeTooSkewed). This computer's clock is wrong — "
         "correct it and try again."},
        {400, "<Code>BadDigest</Code><Code>AccessDenied</Code>", "Cloud storage refused the backup (400 Bad Request, BadDigest)."},
        {400, "<Code> AccessDenied </Code>", "Cloud storage refused the backup (400 Bad Request,  AccessDenied )."},
        {500, "<Code>AccessDenied", "Cloud storage refused the backup (500 Internal Server Error, unknown)."},
        {599, "</Code><Code>X</Code>", "Cloud storage refused the backup (599 <unknown status code>, X)."},
        {301, "", "Cloud storage refused the backup (301 Moved Permanently, unknown)."},
    };
    for (const auto& c : cases) EXPECT_EQ(upload_refusal(c.status, c.body), c.want) << c.body;
}

TEST_F(Cloud, ARefusedUploadIsNotCompleted) {
    // An empty headers object is a valid ticket, so the refusal below comes from storage and not
    // from reading the ticket.
    ticket(json::object());
    fake.script("PUT", "/put-here", {.status = 403, .body = "<Error><Code>RequestTimeTooSkewed</Code></Error>",
                                     .content_type = "application/xml"});
    EXPECT_EQ(outcome(upload_backup(dir.path(), "backup-1.enc", bytes_of("x"))),
              "Cloud storage refused the backup (403 Forbidden, RequestTimeTooSkewed). This computer's clock is wrong "
              "— correct it and try again.");
    // Completing would tell the service that a backup exists which storage never took, so the
    // refusal has to end the upload here.
    EXPECT_TRUE(fake.requests("/api/backup/uploads/complete").empty());
}

TEST_F(Cloud, ATicketHeaderThatWouldInjectOthersIsNeverSent) {
    // The expected message gives the storage address without its query, so the signature in the
    // link stays out of the error text.
    const std::string unfinished = "The backup upload did not finish: error sending request for url (" + fake.origin() + "/put-here)";
    // A line break in a value would begin a new header line, and a blank, a colon or an empty name
    // is not valid in a header name. The explicit length 3 keeps the zero byte; the literal alone
    // would end after "a".
    const json headers[] = {
        json{{"x-meta", "a\r\nX-Injected: 1"}},
        json{{"x-meta", "a\nb"}},
        json{{"x-meta", std::string("a\0b", 3)}},
        json{{"Bad Name", "v"}},
        json{{"x-meta:", "v"}},
        json{{"", "v"}},
    };
    // The ticket itself reads well in each case, so the failure appears when the PUT is built and
    // is worded as a failed transfer.
    for (const auto& h : headers) {
        ticket(h);
        EXPECT_EQ(outcome(upload_backup(dir.path(), "backup-1.enc", bytes_of("x"))), unfinished) << h.dump();
    }
    // The check has to come before anything is sent: neither the file nor a completion may leave
    // the client.
    EXPECT_TRUE(fake.requests("/put-here").empty());
    EXPECT_TRUE(fake.requests("/api/backup/uploads/complete").empty());
}

TEST_F(Cloud, UnreadableTickets) {
    // A "headers" value of null is refused, although leaving the key out is allowed. Header values
    // must be strings; a number is not converted. The error describes the first problem found and
    // uses the same wording as the listing errors.
    struct Case {
        std::string reply;
        const char* want;
    } cases[] = {
        {R"({"backup_id":"b","upload":{"url":"u","headers":null}})",
         "Unexpected reply from the backup service: invalid type: null, expected a map"},
        {R"({"backup_id":"b","upload":{"url":"u","headers":{"a":1}}})",
         "Unexpected reply from the backup service: invalid type: integer `1`, expected a string"},
        {R"({"backup_id":"b"})", "Unexpected reply from the backup service: missing field `upload`"},
        {R"({"upload":{"url":"u"}})", "Unexpected reply from the backup service: missing field `backup_id`"},
    };
    for (const auto& c : cases) {
        fake.script("POST", "/api/backup/uploads", {.body = c.reply});
        EXPECT_EQ(outcome(upload_backup(dir.path(), "backup-1.enc", bytes_of("x"))), c.want) << c.reply;
    }
    // Without "headers" the PUT carries none of the service's.
    ticket(json());
    // The 500 ends the upload after the PUT, so no completion has to be scripted; the test is
    // about the headers of that one request.
    fake.script("PUT", "/put-here", {.status = 500});
    EXPECT_EQ(outcome(upload_backup(dir.path(), "backup-1.enc", bytes_of("x"))),
              "Cloud storage refused the backup (500 Internal Server Error, unknown).");
    // The count of one also shows that the unreadable tickets above led to no PUT.
    ASSERT_EQ(fake.requests("/put-here").size(), 1u);
    // The client adds no content type of its own when the ticket gives none.
    EXPECT_EQ(fake.requests("/put-here")[0].headers.count("content-type"), 0u);
}

TEST_F(Cloud, DownloadChecksLengthThenDigest) {
    const std::string file = "sealed backup bytes";
    const std::string digest = sha256_hex(bytes_of(file));
    std::string upper = digest;
    // toupper needs a value in the range of unsigned char, hence the cast before the call.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Length and digest must both match the record, and the digest is compared with its letter
    // case, so the same digest in capitals is refused. The lengths tried are one too many, one too
    // few and zero against 19 bytes received. A transfer cut off after 4 bytes is reported as an
    // unfinished download, not as damage. Refusals by storage give the status but, unlike those
    // for uploads, no code from the body.
    struct Case {
        std::uint64_t size;
        std::string sha;
        fakes::Reply stored;
        std::string want;
    } cases[] = {
        {file.size(), digest, {.body = file}, "ok"},
        {file.size(), upper, {.body = file}, kDamaged},
        {file.size(), sha256_hex(bytes_of("other")), {.body = file}, kDamaged},
        // The digest would match, but the length is checked first.
        {file.size() + 1, digest, {.body = file}, kDamaged},
        {file.size() - 1, digest, {.body = file}, kDamaged},
        {0, sha256_hex(bytes_of("")), {.body = file}, kDamaged},
        {file.size(), digest, {.body = file + "more"}, kDamaged},
        {file.size(), digest, {.body = file, .cut_after = 4}, "The download did not finish: error decoding response body"},
        {file.size(), digest, {.status = 404, .body = "<Code>NoSuchKey</Code>"}, "Cloud storage refused the download (404 Not Found)."},
        {file.size(), digest, {.status = 403}, "Cloud storage refused the download (403 Forbidden)."},
    };
    for (const auto& c : cases) {
        download_ticket(c.size, c.sha, c.stored);
        auto got = download_backup(dir.path(), "b-7");
        EXPECT_EQ(outcome(got), c.want) << c.size << " " << c.sha << " " << c.stored.body;
        // A successful outcome shows just "ok", so the bytes have to be compared separately.
        if (got.ok()) {
            EXPECT_EQ(got.value(), bytes_of(file));
        }
    }
    // The ticket arrives but storage cannot be reached. This has its own wording, apart from an
    // unreachable service, and the address is again shown without its query.
    fake.script("POST", "/api/backup/download",
                {.body = json{{"url", "http://127.0.0.1:1/gone?sig=x"}, {"backup", record("b", 1, digest)}}.dump()});
    EXPECT_EQ(outcome(download_backup(dir.path(), "b")),
              "Cannot download the backup: error sending request for url (http://127.0.0.1:1/gone)");
}

TEST(CloudBackupReader, RefusalsAndOptionalFields) {
    const json full = record("b-1", 10, "ab");
    // Both helpers change a copy, so the full record stays intact for the next case.
    auto without = [&](const char* key) {
        json j = full;
        j.erase(key);
        return j;
    };
    auto with = [&](const char* key, json value) {
        json j = full;
        j[key] = std::move(value);
        return j;
    };
    // The size must be a whole number from 0 up to 18446744073709551615, the largest uint64; -1,
    // 10.5 and "10" each fail with their own text. Optional fields may be null, but a value of the
    // wrong type is still refused, as completed_at with 5 shows. For status, null is an error just
    // as a missing key is.
    struct Case {
        json value;
        std::string want;  // the reader's description, or "" when it reads
    } cases[] = {
        {full, ""},
        {with("size_bytes", -1), "invalid value: integer `-1`, expected u64"},
        {with("size_bytes", 10.5), "invalid type: floating point `10.5`, expected u64"},
        {with("size_bytes", "10"), "invalid type: string \"10\", expected u64"},
        {with("size_bytes", json::parse("18446744073709551615")), ""},
        {without("machine_id"), "missing field `machine_id`"},
        {without("status"), "missing field `status`"},
        {with("status", nullptr), "invalid type: null, expected a string"},
        {with("app_version", nullptr), ""},
        {with("completed_at", 5), "invalid type: integer `5`, expected a string"},
        {json::array(), "invalid length 0, expected struct CloudBackup with 9 elements"},
        {json("b-1"), "invalid type: string \"b-1\", expected struct CloudBackup"},
    };
    for (const auto& c : cases) {
        auto read = read_cloud_backup(c.value);
        // get_if gives a null pointer when the variant holds a record, which the next line turns
        // into the empty text that stands for success.
        const std::string* why = std::get_if<std::string>(&read);
        EXPECT_EQ(why ? *why : "", c.want) << c.value.dump();
    }

    // Both optional fields are missing here, not null. They read as absent and are written back as
    // null, so the output has the same nine keys either way.
    json bare_value = without("app_version");
    bare_value.erase("completed_at");
    auto bare = read_cloud_backup(bare_value);
    ASSERT_TRUE(std::holds_alternative<CloudBackup>(bare));
    EXPECT_EQ(std::get<CloudBackup>(bare).to_json().dump(),
              R"({"id":"b-1","file_name":"backup-1.enc","size_bytes":10,"sha256":"ab","machine_id":"m1",)"
              R"("app_version":null,"status":"completed","created_at":"t0","completed_at":null})");

    // One unreadable element makes the whole listing unreadable.
    auto listing = read_listing(json{{"items", json::array({full, without("status")})}});
    ASSERT_TRUE(std::holds_alternative<std::string>(listing));
    // The first item is complete, but no part of the listing survives the second. The error is the
    // single record's own text, with no hint of which item it came from.
    EXPECT_EQ(std::get<std::string>(listing), "missing field `status`");
}

}  // namespace
}  // namespace ferovanta::cloud
