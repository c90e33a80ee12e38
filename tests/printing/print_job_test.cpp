/*
 * Follows a print from the command's JSON to its reply: reading the job, planning it, naming the
 * PDF, passing back one outcome and opening the saved file; the order of the printer list is
 * checked as well. The single steps are called directly with tables of cases. The commands go
 * through the dispatcher on a PrintHost, whose work function plays the window on another thread
 * and answers through a sender. The call helper blocks until the reply comes, so a sender that is
 * kept but never used would hang the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "commands/app.hpp"
#include "commands/dispatch.hpp"
#include "commands/print.hpp"
#include "database/db.hpp"
#include "platform/opener.hpp"
#include "platform/printers.hpp"
#include "printing/printing.hpp"
#include "services/exports/exports.hpp"
#include "test_support/fake_host.hpp"
#include "test_support/temp_dir.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// What a window would do with a print: set in each test.
using WindowWork = std::function<void(const printing::PrintPlan&, const std::optional<std::string>&,
                                      std::shared_ptr<printing::OutcomeSender>)>;

// Without a work function it behaves as FakeHost does. With one, it records the plan before
// starting the thread, so a test can read plans once its command has replied.
class PrintHost : public test_support::FakeHost {
public:
    Result<void> print_page(std::string_view, const printing::PrintPlan& plan, std::optional<std::string> pdf_path,
                            std::shared_ptr<printing::OutcomeSender> sender) override {
        if (!work) return FakeHost::print_page("main", plan, std::move(pdf_path), std::move(sender));
        plans.push_back(plan);
        // Off the command's thread, as the window's main loop would.
        std::thread([w = work, plan, pdf_path, s = std::move(sender)]() mutable { w(plan, pdf_path, std::move(s)); })
            .detach();
        // Success here means only that the print was started. How it ended arrives through the
        // sender.
        return {};
    }
    WindowWork work;
    std::vector<printing::PrintPlan> plans;
};

// Waits on a future because the reply may come from another thread. The promise can be set once,
// so a second reply would throw. The last parameter maps an argument to a key that occurred twice
// inside it, as in "job" to "copies".
commands::Reply call(commands::Host& host, const std::string& name, json args,
                     std::map<std::string, std::string> repeated = {}) {
    std::promise<commands::Reply> got;
    auto fut = got.get_future();
    commands::Request req{name, std::move(args), "main", [&](commands::Reply r) { got.set_value(std::move(r)); },
                          std::move(repeated)};
    EXPECT_TRUE(commands::invoke_handler(host, std::move(req)));
    return fut.get();
}

json a4_job() {
    return json::parse(R"({"printer":"Desk","page_width_mm":210,"page_height_mm":297,"margin_mm":10,"copies":2,"grayscale":false})");
}

// Errors come in two shapes: refused arguments are plain strings, while others are objects with a
// message. An object without one is returned whole, so a failed comparison shows what came back.
std::string err_message(const commands::Reply& r) {
    if (r.value.is_string()) return r.value.get<std::string>();
    return r.value.value("message", r.value.dump());
}

}  // namespace

TEST(PrintJob, ReadsObjectsAndSixValuesAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string job;
        std::string error;  // empty: read
    };
    // read_print_job returns the bare error; this prefix is expected only on replies that come
    // through the dispatcher.
    const std::string prefix = "invalid args `job` for command `print_document`: ";
    // An array gives the fields by position: printer, width, height, margin, copies, grayscale.
    // Sizes may be whole numbers, but copies must not be written as 2.0, and 2147483648 is one
    // more than 32 bits can hold. The printer may be left out and unknown keys are ignored. Copies
    // of -4 are read without complaint, because limiting them is left to plan_print.
    const Case cases[] = {
        {"object", a4_job().dump(), ""},
        {"six values", R"([null, 80, 120.5, 2, 1, true])", ""},
        {"five values", R"([null, 80, 120.5, 2, 1])", "invalid length 5, expected struct PrintJob with 6 elements"},
        {"seven values", R"([null, 80, 120, 2, 1, true, 0])", "invalid length 7, expected fewer elements in array"},
        {"copies 2.0", R"({"page_width_mm":1,"page_height_mm":1,"margin_mm":1,"copies":2.0,"grayscale":false})",
         "invalid type: floating point `2.0`, expected i32"},
        {"copies text", R"({"page_width_mm":1,"page_height_mm":1,"margin_mm":1,"copies":"3","grayscale":false})",
         "invalid type: string \"3\", expected i32"},
        {"copies past 32 bits", R"({"page_width_mm":1,"page_height_mm":1,"margin_mm":1,"copies":2147483648,"grayscale":false})",
         "invalid value: integer `2147483648`, expected i32"},
        {"margin missing", R"({"page_width_mm":1,"page_height_mm":1,"copies":1,"grayscale":false})",
         "missing field `margin_mm`"},
        {"width as text", R"({"page_width_mm":"80","page_height_mm":1,"margin_mm":1,"copies":1,"grayscale":false})",
         "invalid type: string \"80\", expected f64"},
        {"unknown key", R"({"page_width_mm":1,"page_height_mm":1,"margin_mm":1,"copies":1,"grayscale":false,"size":"a4"})", ""},
        {"printer null", R"({"printer":null,"page_width_mm":1,"page_height_mm":1,"margin_mm":1,"copies":-4,"grayscale":true})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = printing::read_print_job(json::parse(c.job));
        if (c.error.empty()) {
            // Index 0 holds the job and index 1 the error text, so a job refused by mistake prints
            // its reason.
            ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
        } else {
            ASSERT_EQ(read.index(), 1u);
            EXPECT_EQ(std::get<1>(read), c.error);
        }
    }
    // Takes the "six values" row by its position in the table, so that row has to stay second.
    const auto six = std::any_cast<printing::PrintJob>(std::get<0>(printing::read_print_job(json::parse(cases[1].job))));
    EXPECT_FALSE(six.printer.has_value());
    EXPECT_EQ(six.page_height_mm, 120.5);
    EXPECT_EQ(six.copies, 1);
    EXPECT_TRUE(six.grayscale);

    // Through the dispatcher: a repeated key and a fractional copies are invalid arguments.
    PrintHost host;
    // A parsed JSON object holds one value for each key, so the repetition can't be seen in the
    // job itself and is handed over separately.
    auto dup = call(host, "print_document", json{{"job", a4_job()}}, {{"job", "copies"}});
    ASSERT_FALSE(dup.ok);
    EXPECT_EQ(dup.value.get<std::string>(), prefix + "duplicate field `copies`");
    json fractional = a4_job();
    fractional["copies"] = 1.5;
    auto frac = call(host, "print_document", json{{"job", fractional}});
    ASSERT_FALSE(frac.ok);
    EXPECT_EQ(frac.value.get<std::string>(), prefix + "invalid type: floating point `1.5`, expected i32");
}

// Reading accepts values that can't be printed as they stand, and the plan settles them. Copies
// are held between 1 and 99, so 0 becomes 1 and 150 becomes 99. A printer name of nothing but
// spaces counts as none, yet " Desk " keeps its spaces: blankness is tested without changing the
// name.
TEST(PrintJob, PlanClampsCopiesAndPassesThePrinterUntrimmed) {
    struct Case {
        std::int32_t copies;
        int want;
    };
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{99, 99}, Case{150, 99}, Case{INT32_MIN, 1}, Case{3, 3}}) {
        printing::PrintJob job;
        job.copies = c.copies;
        EXPECT_EQ(printing::plan_print(job).copies, c.want) << c.copies;
    }
    struct PrinterCase {
        std::optional<std::string> printer;
        std::optional<std::string> want;
    };
    for (const auto& c : {PrinterCase{std::nullopt, std::nullopt}, PrinterCase{"   ", std::nullopt},
                          PrinterCase{"", std::nullopt}, PrinterCase{" Desk ", " Desk "}}) {
        printing::PrintJob job;
        job.printer = c.printer;
        EXPECT_EQ(printing::plan_print(job).printer, c.want);
    }
    // The values are, in order, no printer, 80 by 143 mm, margin 2, one copy and grayscale. The
    // one margin goes to all four sides, and grayscale turns colour off.
    printing::PrintJob job{std::nullopt, 80, 143, 2, 1, true};
    const auto p = printing::plan_print(job);
    EXPECT_TRUE(p.portrait);
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_EQ(p.width_mm, 80);
    EXPECT_EQ(p.height_mm, 143);
    for (double m : {p.margin_top_mm, p.margin_bottom_mm, p.margin_left_mm, p.margin_right_mm}) EXPECT_EQ(m, 2);
    EXPECT_EQ(p.pages_per_side, 1);
    EXPECT_FALSE(p.colour);
}

TEST(PdfNames, BaseNamesAndFreePaths) {
    struct Case {
        std::string name, want;
    };
    // Characters outside the allowed set each become a "-", without merging, so "a..b" gives
    // "a--b"; letters, digits and underscores stay. Dashes at the ends are then trimmed, which
    // makes "(PUR_9)" into "PUR_9". Where nothing is left, as with a name wholly in another
    // script, the result is "document".
    const Case cases[] = {
        {"INV/26-27/0001", "INV-26-27-0001"},
        {"  ?!. ", "document"},
        {"", "document"},
        {"राम", "document"},
        {"₹ 500", "500"},
        {"(PUR_9)", "PUR_9"},
        {"a..b", "a--b"},
        {std::string(100, 'x'), std::string(80, 'x')},
        // The cut comes after the trim, so the 80th character may be a "-".
        {std::string(79, 'y') + "/z" + std::string(19, 'w'), std::string(79, 'y') + "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(printing::pdf_base_name(c.name), c.want) << c.name;

    test_support::TempDir dir;
    const std::string base = printing::pdf_base_name("INV/26-27/0001");
    std::vector<std::string> got;
    // Each path is filled before the next is asked for, so the second and third rounds find the
    // earlier names taken. Numbering starts at 2, as the plain name counts as the first.
    for (int i = 0; i < 3; ++i) {
        const fs::path p = printing::free_pdf_path(dir.path(), base);
        got.push_back(p.filename().string());
        std::ofstream(p) << "%PDF";
    }
    EXPECT_EQ(got, (std::vector<std::string>{"INV-26-27-0001.pdf", "INV-26-27-0001 (2).pdf", "INV-26-27-0001 (3).pdf"}));
    // A folder of that name takes the name as well.
    fs::create_directory(dir.path() / "document.pdf");
    EXPECT_EQ(printing::free_pdf_path(dir.path(), "document").filename(), "document (2).pdf");
}

// The result of wait has two layers. The outer optional says whether an outcome arrived at all;
// the inner one holds the error, and is empty when the print succeeded.
TEST(PrintOutcome, FirstSenderWinsAndSilenceIsAbandoned) {
    {
        auto shot = printing::OneShot::make();
        EXPECT_TRUE(shot.sender->send(std::nullopt));
        // The return value says whether this outcome was the one taken. The late failure is
        // refused and doesn't replace the success already sent.
        EXPECT_FALSE(shot.sender->send(printing::PrintError::failed("late")));
        auto got = printing::OneShot::wait(shot.receiver);
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(got->has_value());
    }
    {
        auto shot = printing::OneShot::make();
        // Dropping the last sender ends the wait with an empty outer result, so a window that goes
        // away without answering can't leave a command waiting.
        shot.sender.reset();
        EXPECT_FALSE(printing::OneShot::wait(shot.receiver).has_value());
    }
    // Two senders racing from two threads: exactly one outcome is taken.
    for (int round = 0; round < 50; ++round) {
        // One run would seldom hit the moment when both threads send together, hence the 50
        // rounds. Either may win, so the checks ask only that one send was accepted and that some
        // outcome arrived.
        auto shot = printing::OneShot::make();
        std::atomic<int> wins{0};
        auto a = shot.sender, b = shot.sender;
        shot.sender.reset();
        std::thread t1([&, a] { wins += a->send(printing::PrintError::failed("one")) ? 1 : 0; });
        std::thread t2([&, b] { wins += b->send(std::nullopt) ? 1 : 0; });
        t1.join();
        t2.join();
        EXPECT_EQ(wins.load(), 1);
        EXPECT_TRUE(printing::OneShot::wait(shot.receiver).has_value());
    }
    EXPECT_EQ(printing::print_error(printing::PrintError::unsupported()).to_json(),
              (json{{"code", "UNSUPPORTED"}, {"message", "direct printing needs a newer WebKitGTK"}}));
}

// Each case scripts one behaviour of the window and checks what the page is told. The first
// outcome decides the reply, and a dropped sender is reported in words that fit the command.
TEST(PrintCommands, OutcomesOfTheWindowReachThePage) {
    struct Case {
        const char* name;
        const char* command;
        WindowWork work;
        bool ok;
        std::string message;
    };
    auto done = [](auto&, auto&, std::shared_ptr<printing::OutcomeSender> s) { s->send(std::nullopt); };
    auto missing = [](auto&, auto&, std::shared_ptr<printing::OutcomeSender> s) {
        s->send(printing::PrintError::failed(printing::failure_text(printing::Failure::PrinterNotFound)));
        s->send(std::nullopt);  // "finished" after "failed"
    };
    // Never uses the sender. It is destroyed when this returns, and that is what wakes the waiting
    // command with its "abandoned" message.
    auto dropped = [](auto&, auto&, std::shared_ptr<printing::OutcomeSender>) {};
    auto pdf_failed = [](auto&, auto&, std::shared_ptr<printing::OutcomeSender> s) {
        s->send(printing::PrintError::failed(printing::failure_text(printing::Failure::PdfFailed)));
    };
    const Case cases[] = {
        {"printed", "print_document", done, true, ""},
        {"printer gone", "print_document", missing, false,
         "That printer isn't available. Check it is switched on and connected."},
        {"print dropped", "print_document", dropped, false, "The print job was abandoned"},
        {"pdf dropped", "print_save_pdf", dropped, false, "Saving the PDF was abandoned"},
        {"pdf failed", "print_save_pdf", pdf_failed, false, "The PDF could not be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintHost host;
        host.work = c.work;
        // Both commands get the same arguments: the name matters for the PDF, and print_document
        // accepts the job with it present.
        json args{{"job", a4_job()}, {"name", "INV/1"}};
        auto r = call(host, c.command, args);
        EXPECT_EQ(r.ok, c.ok) << r.value.dump();
        if (!c.ok) {
            EXPECT_EQ(err_message(r), c.message);
        }
        // Stops the test if no plan was recorded, since the next lines read the first one. The two
        // copies and "Desk" come from a4_job and show that the job reached the window.
        ASSERT_EQ(host.plans.size(), 1u);
        EXPECT_EQ(host.plans[0].copies, 2);
        EXPECT_EQ(host.plans[0].printer, std::optional<std::string>("Desk"));
    }
    // The saved PDF's path is in the exports folder, under a name that is free.
    PrintHost host;
    std::optional<std::string> asked;
    host.work = [&](auto&, const std::optional<std::string>& path, std::shared_ptr<printing::OutcomeSender> s) {
        // Has to come before the send. Once the outcome is out, the command can reply and the test
        // can read this variable on its own thread.
        asked = path;
        s->send(std::nullopt);
    };
    auto r = call(host, "print_save_pdf", json{{"job", a4_job()}, {"name", "INV/26-27/0001"}});
    ASSERT_TRUE(r.ok) << r.value.dump();
    const fs::path want = services::exports::exports_dir(*host.db()) / "INV-26-27-0001.pdf";
    EXPECT_EQ(r.value.get<std::string>(), want.string());
    EXPECT_EQ(asked, want.string());
    // The scripted window wrote no file, so the folder's existence doesn't depend on the window
    // having saved anything.
    EXPECT_TRUE(fs::is_directory(want.parent_path()));
}

// An empty work function passes the request on to FakeHost. Both commands must turn its refusal
// into the same message.
TEST(PrintCommands, WithoutAWindowBothAreRefused) {
    PrintHost host;  // no window work: the host of the test server
    for (const char* name : {"print_document", "print_save_pdf"}) {
        auto r = call(host, name, json{{"job", a4_job()}, {"name", "x"}});
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(err_message(r), commands::kNoWindowForPrinting) << name;
    }
}

// The desktop's opener is replaced by a script that logs the path it is given, so the test can see
// which files were really opened and not just what the command replied.
TEST(PrintCommands, OpenPdfOnlyOpensPdfsDirectlyInTheExportsFolder) {
    test_support::TempDir rec;
    const fs::path log = rec.path() / "opened.txt";
    const fs::path script = rec.path() / "opener.sh";
    // The temporary stream closes at the end of this statement. That matters because Linux refuses
    // to run a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    platform::set_opener_program(script.string());

    PrintHost host;
    const fs::path exports = services::exports::exports_dir(*host.db());
    fs::create_directories(exports / "sub");
    for (const char* f : {"a.pdf", "B.PDF", "notes.txt", "sub/c.pdf", "gone.pdf"}) std::ofstream(exports / f) << "x";
    // Created and then removed, so the path has the right folder and ending and fails only because
    // the file is missing.
    fs::remove(exports / "gone.pdf");
    struct Case {
        fs::path path;
        bool ok;
    };
    // The ending is matched in any case, so "B.PDF" opens. The path with ".." is refused although
    // it leads to a.pdf, which opens when named directly: the path as written has to lie directly
    // in the folder.
    const Case cases[] = {
        {exports / "a.pdf", true},
        {exports / "B.PDF", true},
        {exports / "notes.txt", false},
        {exports / "sub" / "c.pdf", false},
        {exports / "gone.pdf", false},
        {exports / "sub" / ".." / "a.pdf", false},
        {exports.parent_path() / "ferovanta.db", false},
    };
    for (const auto& c : cases) {
        auto r = call(host, "print_open_pdf", json{{"path", c.path.string()}});
        EXPECT_EQ(r.ok, c.ok) << c.path;
        if (!c.ok) {
            EXPECT_EQ(err_message(r), "That file can't be opened from here") << c.path;
        }
    }
    std::string lines;
    // The opener is a separate process and may still be running when the command replies. The log
    // is read up to 500 times, 10 ms apart, about five seconds in all, and the loop ends early at
    // two lines because two cases are allowed.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(log);
        lines.assign(std::istreambuf_iterator<char>(in), {});
        if (std::count(lines.begin(), lines.end(), '\n') >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The opener setting outlives this test, and the script's folder doesn't, so it is put back
    // before the test ends.
    platform::set_opener_program("xdg-open");
    EXPECT_NE(lines.find((exports / "a.pdf").string() + "\n"), std::string::npos);
    EXPECT_NE(lines.find((exports / "B.PDF").string() + "\n"), std::string::npos);
    // Two lines match the two allowed cases; a third would mean a refused path had reached the
    // opener.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

// The default goes first and the rest are ordered by lower-cased name. "Alpha" and "alpha" are
// equal by that measure, so they keep the order they came in; the first two checks pass them in
// opposite orders to show it.
TEST(Printers, DefaultFirstThenByLowerCasedNameStably) {
    using platform::PrinterInfo;
    auto names = [](const std::vector<PrinterInfo>& l) {
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& p : l) out.emplace_back(p.name, p.is_default);
        return out;
    };
    using V = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(names(platform::arrange_printers({"beta", "Alpha", "alpha"}, "beta")),
              (V{{"beta", true}, {"Alpha", false}, {"alpha", false}}));
    EXPECT_EQ(names(platform::arrange_printers({"alpha", "Alpha", "beta"}, "beta")),
              (V{{"beta", true}, {"alpha", false}, {"Alpha", false}}));
    // The default is compared exactly: one differing in case is not marked.
    EXPECT_EQ(names(platform::arrange_printers({"Desk", "Office"}, "desk")), (V{{"Desk", false}, {"Office", false}}));
    // Full lower-casing ("Ä" sorts with "ä", after "b"), a prefix first, and a default that is gone.
    EXPECT_EQ(names(platform::arrange_printers({"Äpfel", "b", "ab", "a"}, "gone")),
              (V{{"a", false}, {"ab", false}, {"b", false}, {"Äpfel", false}}));
    EXPECT_TRUE(platform::arrange_printers({}, std::nullopt).empty());
}
