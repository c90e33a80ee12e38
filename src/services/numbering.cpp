/*
 * Draws a voucher number from the document_sequences row for a document type and financial year
 * label. next_number checks its input, has financial_year_label turn the date into the key, reads
 * or inserts the row, formats the number and then moves the counter on. The prefix is stored with
 * the row, so document_code matters to next_number just when a year is opened. The read, the
 * insert and the update are separate statements that lean on the caller's transaction to act as
 * one.
 */
#include "services/numbering.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "services/dates.hpp"
#include "util/time.hpp"

namespace ferovanta::services::numbering {

namespace {

// Changing a code here leaves sequences already opened with the prefix they stored.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kCodes{{
    {"sale", "INV"},
    {"sale_return", "CRN"},
    {"purchase", "PUR"},
    {"purchase_return", "PRET"},
    {"payment_in", "RCP"},
    {"payment_out", "PAY"},
    {"expense", "EXP"},
}};

// The characters [from, from + n) as a decimal integer with an optional sign, or `fallback` when
// the text is too short or they are not a whole number.
int read_number(std::string_view text, std::size_t from, std::size_t n, int fallback) {
    // Must come before substr, which throws when `from` lies past the end.
    if (text.size() < from + n) return fallback;
    std::string_view part = text.substr(from, n);
    bool negative = false;
    // from_chars takes a minus but no plus, so the sign is taken off by hand.
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    // from_chars would accept a second minus, so "--5" and "+-5" are refused here.
    if (part.empty() || part.front() == '-') return fallback;
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Stopping early counts as failure: "20x6" would otherwise read as 20.
    if (ec != std::errc() || end != part.data() + part.size()) return fallback;
    return negative ? -value : value;
}

// The defaults must match the values of the INSERT in next_number, because a new sequence is
// formatted from this struct and not read back.
struct Sequence {
    std::int64_t next_number = 1;
    std::string prefix;
    std::string suffix;
    std::int64_t padding = 4;
};

// The counter in decimal, zero-padded on the left to at least `padding` digits; a counter with
// more digits is written in full.
std::string padded_counter(std::int64_t counter, std::int64_t padding) {
    std::string digits = std::to_string(counter);
    // A negative padding becomes 0 before the cast, which would otherwise turn it into a huge
    // width.
    const auto width = static_cast<std::size_t>(std::clamp<std::int64_t>(padding, 0, 65535));
    // With padding 4, 7 gives 0007 and 12345 stays whole; a negative counter is left alone, as
    // zeros would land before its minus.
    if (counter >= 0 && digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

}  // namespace

std::string_view document_code(std::string_view doc_type) {
    for (const auto& [type, code] : kCodes)
        if (type == doc_type) return code;
    return "DOC";
}

std::string financial_year_label(std::string_view date, int start_month) {
    const int year = read_number(date, 0, 4, 2000);
    const int month = read_number(date, 5, 2, 1);
    // With April as start, 2026-03-31 belongs to 2025 and gives 2025-26.
    const int start = month < start_month ? year - 1 : year;
    // A four-character year is at most 9999 in size, so start + 1 and the remainder stay small.
    const int end_two = ((start + 1) % 100 + 100) % 100;
    std::string label = std::to_string(start);
    label += '-';
    // Two digits are written one by one so that 2099 gives 2099-00.
    label += static_cast<char>('0' + end_two / 10);
    label += static_cast<char>('0' + end_two % 10);
    return label;
}

Result<std::string> next_number(database::Tx& tx, std::string_view doc_type, std::string_view doc_date,
                                int start_month) {
    FV_CHECK(error::ensure(validation::is_valid_date(doc_date), validation::kInvalidDateMessage));
    FV_CHECK(error::ensure(start_month >= 1 && start_month <= 12, "Financial year start must be a month from 1 to 12"));
    const std::string label = financial_year_label(doc_date, start_month);
    const std::int64_t now = unix_now_millis();

    FV_ASSIGN(std::optional<Sequence> found,
              tx.query_optional("SELECT next_number, prefix, suffix, padding FROM document_sequences "
                                "WHERE doc_type = ?1 AND fin_year = ?2",
                                {doc_type, label}, [](const database::Row& r) {
                                    return Sequence{r.get<std::int64_t>(0), r.get<std::string>(1),
                                                    r.get<std::string>(2), r.get<std::int64_t>(3)};
                                }));
    Sequence seq;
    if (found) {
        seq = std::move(*found);
    } else {
        // "2026-27" is written 26-27 in the number.
        const std::string_view year_part = label.size() > 2 ? std::string_view(label).substr(2) : label;
        seq.prefix = std::string(document_code(doc_type)) + "/" + std::string(year_part) + "/";
        FV_CHECK(tx.execute("INSERT INTO document_sequences "
                            "(doc_type, fin_year, prefix, suffix, padding, next_number, updated_at) "
                            "VALUES (?1, ?2, ?3, '', 4, 1, ?4)",
                            {doc_type, label, seq.prefix, now}));
    }

    // Formatted from the counter as read, before the update: a new sequence hands out 0001 and its
    // row is left holding 2.
    std::string number = seq.prefix + padded_counter(seq.next_number, seq.padding) + seq.suffix;
    FV_CHECK(tx.execute("UPDATE document_sequences SET next_number = next_number + 1, updated_at = ?3 "
                        "WHERE doc_type = ?1 AND fin_year = ?2",
                        {doc_type, label, now}));
    return number;
}

}  // namespace ferovanta::services::numbering
