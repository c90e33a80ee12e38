/*
 * Checks how the content security policy is read, written and extended for each document that is
 * served. policy_for_document adds script hashes to the fixed policy, while prepare_document also
 * replaces nonce placeholders in the page and adds the same nonces to the header. Body and header
 * must therefore be used as a pair. Throughout, style-src has to stay untouched, since the pages
 * depend on inline styles.
 */
#include "shellconfig/csp.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shellconfig/config.hpp"

namespace ferovanta::shellconfig {
namespace {

// Ready-made source expressions: the single quotes belong to the policy syntax and are part of
// each string.
const std::vector<std::string> kHashes = {
    "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
    "'sha256-n4MwUGr8YTJLfQdXBrpBq6U4LmXmSmxCLG7ckGWmSrQ='",
    "'sha256-Z9dz1r5jWDRrNkCzRlI5lAGU1NqD5ZKyFvVz1zXvn5o='",
    "'sha256-0mn3PLHeQ0cIdrnjHrYpOJv4upwWq4JszLdQBzAHbWg='",
};

// Returns a pointer into the given vector, or null when the directive is absent. The vector must
// outlive the pointer, so callers keep the parsed policy in a variable.
const CspDirective* find(const std::vector<CspDirective>& ds, std::string_view name) {
    auto it = std::find_if(ds.begin(), ds.end(), [&](const CspDirective& d) { return d.name == name; });
    return it == ds.end() ? nullptr : &*it;
}

TEST(ShellCsp, PolicyTextIsExact) {
    EXPECT_EQ(kContentSecurityPolicy,
              "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; script-src 'self'");
    EXPECT_EQ(kContentSecurityPolicy.size(), 100u);
    const auto ds = parse_policy(kContentSecurityPolicy);
    ASSERT_EQ(ds.size(), 4u);
    EXPECT_EQ(ds[1], (CspDirective{"img-src", {"'self'", "asset:", "data:"}}));
    // Reading and writing again gives the same text, so a policy that went through the parser
    // differs only where something was added.
    EXPECT_EQ(serialize_policy(ds), kContentSecurityPolicy);
}

TEST(ShellCsp, ScriptHashesGoToScriptSrcAndNeverToStyleSrc) {
    const std::string header = policy_for_document(kContentSecurityPolicy, {kHashes, {}});
    const auto ds = parse_policy(header);
    ASSERT_EQ(ds.size(), 4u);
    const auto* script = find(ds, "script-src");
    ASSERT_NE(script, nullptr);
    std::vector<std::string> want = {"'self'"};
    // The hashes follow 'self' in the order they were given, without sorting.
    want.insert(want.end(), kHashes.begin(), kHashes.end());
    EXPECT_EQ(script->sources, want);
    // A hash or nonce in style-src would switch 'unsafe-inline' off and with it the pages' inline styles.
    ASSERT_NE(find(ds, "style-src"), nullptr);
    EXPECT_EQ(find(ds, "style-src")->sources, (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(find(ds, "default-src")->sources, std::vector<std::string>{"'self'"});
    EXPECT_EQ(find(ds, "img-src")->sources, (std::vector<std::string>{"'self'", "asset:", "data:"}));
    // Looks at the raw header as well: the semicolon right after 'unsafe-inline' shows that
    // nothing was appended there.
    EXPECT_NE(header.find("style-src 'self' 'unsafe-inline';"), std::string::npos) << header;
}

TEST(ShellCsp, NothingToAddLeavesThePolicyAsItIs) {
    EXPECT_EQ(policy_for_document(kContentSecurityPolicy, {}), kContentSecurityPolicy);
}

TEST(ShellCsp, MissingDirectiveIsCreatedWithSelf) {
    const auto ds = parse_policy(policy_for_document("default-src 'none'", {{kHashes[0]}, {}}));
    ASSERT_EQ(ds.size(), 2u);
    EXPECT_EQ(ds[0], (CspDirective{"default-src", {"'none'"}}));
    // Once script-src exists, browsers no longer fall back to default-src for scripts. The new
    // directive therefore lists 'self' itself, next to the hash.
    EXPECT_EQ(ds[1], (CspDirective{"script-src", {"'self'", kHashes[0]}}));
}

TEST(ShellCsp, SelfIsAddedToADirectiveThatLacksIt) {
    const auto ds = parse_policy(policy_for_document("script-src https://cdn.example", {{kHashes[1]}, {}}));
    ASSERT_EQ(ds.size(), 1u);
    // 'self' goes in front of the sources already present, and the hash goes behind them.
    EXPECT_EQ(ds[0].sources, (std::vector<std::string>{"'self'", "https://cdn.example", kHashes[1]}));
}

TEST(ShellCsp, EachNoncePlaceholderGetsItsOwnNonce) {
    int n = 0;
    // A predictable source that hands out n1, n2 and so on, which lets the test see which
    // placeholder received which nonce.
    NonceSource counter = [&] { return std::optional<std::string>("n" + std::to_string(++n)); };
    const std::string doc = std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) +
                            "\">a()</script><script nonce=\"" + std::string(kScriptNoncePlaceholder) +
                            "\">b()</script>";
    const auto prepared = prepare_document(doc, kContentSecurityPolicy, {kHashes[0]}, counter);
    EXPECT_EQ(prepared.body, "<script nonce=\"n1\">a()</script><script nonce=\"n2\">b()</script>");
    const auto ds = parse_policy(prepared.csp);
    // Nonces come before hashes, in the order of their placeholders in the document.
    EXPECT_EQ(find(ds, "script-src")->sources,
              (std::vector<std::string>{"'self'", "'nonce-n1'", "'nonce-n2'", kHashes[0]}));
    EXPECT_EQ(find(ds, "style-src")->sources, (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
}

TEST(ShellCsp, DocumentWithoutPlaceholdersKeepsItsBytes) {
    // Drawing a nonce fails the test, which proves that the random source is left alone when the
    // page has no placeholder.
    NonceSource never = []() -> std::optional<std::string> {
        ADD_FAILURE() << "no nonce should be drawn";
        return std::nullopt;
    };
    const std::string doc = "<!doctype html><script type=\"module\" src=\"/assets/index.js\"></script>";
    const auto prepared = prepare_document(doc, kContentSecurityPolicy, kHashes, never);
    EXPECT_EQ(prepared.body, doc);
    EXPECT_EQ(prepared.csp, policy_for_document(kContentSecurityPolicy, {kHashes, {}}));
}

TEST(ShellCsp, FailedRandomSourceAdmitsNothing) {
    NonceSource broken = [] { return std::optional<std::string>(); };
    const std::string doc = std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) + "\">x()</script>";
    const auto prepared = prepare_document(doc, kContentSecurityPolicy, {}, broken);
    // The placeholder is still removed, but no nonce source is added to the policy. The inline
    // script is then not admitted, and the marker text does not reach the page.
    EXPECT_EQ(prepared.body, "<script nonce=\"\">x()</script>");
    EXPECT_EQ(prepared.csp, kContentSecurityPolicy);
}

TEST(ShellCsp, RandomNoncesAreFreshBase64) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto nonce = random_nonce();
        ASSERT_TRUE(nonce.has_value());
        // Base64 turns every 3 bytes into 4 characters and pads the last group: 16 bytes need 6
        // groups, so 24 characters.
        EXPECT_EQ(nonce->size(), 24u);  // 16 bytes in Base64
        EXPECT_EQ(nonce->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        seen.insert(*nonce);
    }
    // A set drops duplicates, so eight entries mean that no nonce was repeated.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(ShellCsp, DocumentGetsGlobalHashesAndItsOwn) {
    EmbeddedFrontEnd fe;
    fe.global_script_hashes = {kHashes[0], kHashes[1]};
    fe.page_script_hashes = {{"/index.html", {}}, {"/print.html", {kHashes[2]}}};
    EXPECT_EQ(script_hashes_for(fe, "/index.html"), (std::vector<std::string>{kHashes[0], kHashes[1]}));
    EXPECT_EQ(script_hashes_for(fe, "/print.html"), (std::vector<std::string>{kHashes[0], kHashes[1], kHashes[2]}));
    // A path without an entry of its own is no error; it gets the global hashes.
    EXPECT_EQ(script_hashes_for(fe, "/other.html"), (std::vector<std::string>{kHashes[0], kHashes[1]}));
}

}  // namespace
}  // namespace ferovanta::shellconfig
