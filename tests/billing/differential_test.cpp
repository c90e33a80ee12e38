// 10,000 generated bills computed by the core, kept in tests/fixtures/bill_differential.json. The
// pages' tests compute the same bills with their own arithmetic and compare every figure, line by
// line; this test regenerates the file and fails when the committed one is no longer what the
// core computes (run it with FEROVANTA_UPDATE_FIXTURES=1 to rewrite the file).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/billing.hpp"
#include "services/limits.hpp"

namespace {

using namespace ferovanta;
using namespace ferovanta::services;
using json = nlohmann::ordered_json;

constexpr std::uint64_t kSeed = 20'261'213;
constexpr int kBills = 10'000;
const std::string kPath = std::string(FEROVANTA_SOURCE_DIR) + "/tests/fixtures/bill_differential.json";

// SplitMix64: tiny, and the same sequence on every compiler and library (the standard
// distributions are not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        const auto span = static_cast<unsigned __int128>(static_cast<__int128>(hi) - lo + 1);
        return lo + static_cast<std::int64_t>((static_cast<unsigned __int128>(next()) * span) >> 64);
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // Spread evenly over the number of digits, so that tiny and huge figures both come up.
    std::int64_t log_between(std::int64_t lo, std::int64_t hi) {
        int digits_hi = 1;
        for (std::int64_t v = hi; v >= 10; v /= 10) ++digits_hi;
        const int digits = static_cast<int>(between(1, digits_hi));
        std::int64_t top = 1;
        for (int i = 1; i < digits; ++i) top *= 10;
        const std::int64_t from = std::max(lo, top == 1 ? 0 : top);
        const std::int64_t to = std::min(hi, top * 10 - 1);
        return from > to ? between(lo, hi) : between(from, to);
    }

private:
    std::uint64_t state_;
};

struct GeneratedBill {
    bool inter_state = false;
    bool charges_gst = true;
    std::vector<billing::LineEntry> lines;
    std::vector<DiscountStep> steps;
};

GeneratedBill generate(Rng& rng) {
    using limits::kMaxMoneyPaise;
    using limits::kMaxQuantityMilli;
    static constexpr std::int64_t kRates[] = {0, 25, 300, 500, 1200, 1800, 2800};
    GeneratedBill bill;
    bill.inter_state = rng.chance(25);
    bill.charges_gst = rng.chance(85);
    const bool extreme_bill = rng.chance(15);
    const int size = static_cast<int>(rng.between(1, 100));
    const int n = static_cast<int>(size <= 80 ? rng.between(1, 3) : size <= 97 ? rng.between(4, 8) : rng.between(9, 20));
    __int128 net_estimate = 0;
    for (int i = 0; i < n; ++i) {
        // The same line twice gives equal remainders, whose order only the line positions decide.
        if (i > 0 && rng.chance(15)) {
            billing::LineEntry copy = bill.lines.back();
            copy.product_id = i + 1;
            bill.lines.push_back(copy);
            continue;
        }
        billing::LineEntry e;
        e.product_id = i + 1;
        if (extreme_bill || rng.chance(3)) {
            // Anywhere in what the inputs admit: products of two figures far above 2^53.
            e.quantity = rng.log_between(1, kMaxQuantityMilli);
            e.rate = rng.chance(5) ? 0 : rng.log_between(1, kMaxMoneyPaise);
        } else {
            const int q = static_cast<int>(rng.between(1, 10));
            e.quantity = q <= 5 ? rng.between(1, 50) * 1000 : q <= 8 ? rng.between(1, 20'000) : rng.between(1, 5'000'000);
            e.rate = rng.chance(5) ? 0 : rng.chance(70) ? rng.between(1, 500'000) : rng.between(500'000, 50'000'000);
        }
        const __int128 gross = (static_cast<__int128>(e.quantity) * e.rate + 500) / 1000;
        if (rng.chance(55)) {
            e.discount_kind = DiscountKind::Percent;
            e.discount_percent = rng.chance(50) ? 0 : rng.chance(5) ? 10'000 : rng.between(0, 10'000);
            net_estimate += gross - gross * e.discount_percent / 10'000;
        } else {
            e.discount_kind = DiscountKind::Amount;
            const std::int64_t cap = static_cast<std::int64_t>(std::min<__int128>(gross, kMaxMoneyPaise));
            e.discount_amount = rng.chance(30) ? 0 : rng.between(0, cap);
            net_estimate += gross - e.discount_amount;
        }
        const std::int64_t pick = rng.between(0, 7);
        if (pick < 7) e.product_tax_rate = kRates[pick];
        bill.lines.push_back(e);
    }
    const int extras = static_cast<int>(rng.chance(60) ? 0 : rng.between(1, 5));
    const std::int64_t amount_cap =
        static_cast<std::int64_t>(std::clamp<__int128>(net_estimate * 6 / 5, 1, kMaxMoneyPaise));
    for (int s = 0; s <= extras; ++s) {
        if (rng.chance(50)) {
            const std::int64_t p = rng.chance(30) ? 0 : rng.chance(5) ? 10'000 : rng.between(0, 10'000);
            bill.steps.push_back(DiscountStep{DiscountKind::Percent, p, 0});
        } else {
            const std::int64_t a = rng.chance(30) ? 0 : rng.log_between(0, amount_cap);
            bill.steps.push_back(DiscountStep{DiscountKind::Amount, 0, a});
        }
    }
    return bill;
}

json outcome(const GeneratedBill& bill) {
    auto inputs = billing::build_line_inputs(bill.lines, bill.charges_gst, {});
    if (!inputs.ok()) return inputs.error().payload();
    auto computed = billing::compute_bill(inputs.value(), bill.steps, bill.inter_state);
    if (!computed.ok()) return computed.error().payload();
    json lines = json::array();
    for (const auto& l : computed->lines)
        lines.push_back({l.gross, l.discount, l.bill_discount, l.taxable_value, l.cgst, l.sgst, l.igst, l.line_total});
    json steps = json::array();
    for (const auto& s : computed->steps) steps.push_back({s.base, s.off});
    const auto& t = computed->totals;
    json out = json::object();
    out["l"] = lines;
    out["s"] = steps;
    out["t"] = {t.gross, t.discount, t.net, t.bill_discount, t.discount_total, t.taxable,
                t.cgst,  t.sgst,     t.igst, t.raw_total,    t.total,          t.round_off};
    return out;
}

json bill_json(const GeneratedBill& bill) {
    json lines = json::array();
    for (const auto& e : bill.lines)
        lines.push_back({e.quantity, e.rate, e.discount_kind == DiscountKind::Amount ? 1 : 0, e.discount_percent,
                         e.discount_amount, e.product_tax_rate ? json(*e.product_tax_rate) : json(nullptr)});
    json steps = json::array();
    for (const auto& s : bill.steps) steps.push_back({s.kind == DiscountKind::Amount ? 1 : 0, s.percent, s.amount});
    json out = json::object();
    out["x"] = bill.inter_state;
    out["g"] = bill.charges_gst;
    out["l"] = lines;
    out["s"] = steps;
    out["o"] = outcome(bill);
    return out;
}

std::string generate_file(std::vector<json>* bills_out = nullptr) {
    Rng rng(kSeed);
    std::string text =
        "{\"about\": \"Generated by tests/billing/differential_test.cpp from services::billing; do not edit. "
        "x: inter-state, g: charges GST, l: lines [quantity, rate, discount kind (0 percent, 1 amount), "
        "discount percent, discount amount, product tax rate or null], s: steps [kind, percent, amount], "
        "o: the core's answer, the refusal text or {l: lines [gross, discount, bill discount, taxable, cgst, "
        "sgst, igst, line total], s: steps [base, off], t: [gross, discount, net, bill discount, discount total, "
        "taxable, cgst, sgst, igst, raw total, total, round off]}\",\n\"seed\": " +
        std::to_string(kSeed) + ",\n\"bills\": [\n";
    for (int i = 0; i < kBills; ++i) {
        const json bill = bill_json(generate(rng));
        text += bill.dump();
        text += i + 1 < kBills ? ",\n" : "\n";
        if (bills_out) bills_out->push_back(bill);
    }
    text += "]}\n";
    return text;
}

TEST(BillingDifferential, CommittedFileIsWhatTheCoreComputes) {
    const std::string fresh = generate_file();
    if (const char* update = std::getenv("FEROVANTA_UPDATE_FIXTURES"); update && std::string(update) == "1") {
        std::ofstream(kPath, std::ios::binary) << fresh;
    }
    std::ifstream in(kPath, std::ios::binary);
    ASSERT_TRUE(in.good()) << kPath << " is missing; run this test with FEROVANTA_UPDATE_FIXTURES=1";
    std::stringstream committed;
    committed << in.rdbuf();
    EXPECT_TRUE(committed.str() == fresh)
        << kPath << " is out of date with services::billing; run this test with FEROVANTA_UPDATE_FIXTURES=1 "
        << "and review the change";
}

TEST(BillingDifferential, GeneratedBillsReachTheRegionsThatMatter) {
    // The comparison is only as good as what the bills cover: refusals, accepted bills whose
    // products exceed 2^53, chains that run out, leftover paise to spread, both tax splits.
    std::vector<json> bills;
    (void)generate_file(&bills);
    ASSERT_EQ(bills.size(), static_cast<std::size_t>(kBills));
    int refused = 0, wide_products = 0, clamped_steps = 0, leftovers = 0, tied = 0, inter_state = 0, no_gst = 0;
    for (const auto& b : bills) {
        if (b["o"].is_string()) {
            ++refused;
            continue;
        }
        inter_state += b["x"].get<bool>();
        no_gst += !b["g"].get<bool>();
        for (const auto& l : b["l"])
            if (static_cast<__int128>(l[0].get<std::int64_t>()) * l[1].get<std::int64_t>() > (__int128{1} << 53))
                ++wide_products;
        const auto& steps = b["o"]["s"];
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (b["s"][i][0] == 1 && steps[i][1].get<std::int64_t>() < b["s"][i][2].get<std::int64_t>()) ++clamped_steps;
        std::int64_t truncated = 0;
        const std::int64_t net = b["o"]["t"][2], discount = b["o"]["t"][3];
        std::vector<std::int64_t> nets;
        for (const auto& l : b["o"]["l"]) {
            nets.push_back(l[0].get<std::int64_t>() - l[1].get<std::int64_t>());
            if (net > 0) truncated += static_cast<std::int64_t>(static_cast<__int128>(nets.back()) * discount / net);
        }
        if (discount - truncated > 0) {
            ++leftovers;
            std::sort(nets.begin(), nets.end());
            if (std::adjacent_find(nets.begin(), nets.end(), [](auto a, auto b) { return a == b && a > 0; }) !=
                nets.end())
                ++tied;
        }
    }
    std::printf("refused %d, wide products %d, clamped steps %d, leftovers %d (tied %d), inter-state %d, no GST %d\n",
                refused, wide_products, clamped_steps, leftovers, tied, inter_state, no_gst);
    EXPECT_GT(refused, 60);
    EXPECT_GT(wide_products, 250);
    EXPECT_GT(clamped_steps, 400);
    EXPECT_GT(leftovers, 2000);
    EXPECT_GT(tied, 300);
    EXPECT_GT(inter_state, 1000);
    EXPECT_GT(no_gst, 600);
}

}  // namespace
