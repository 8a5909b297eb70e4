// The price alarm's comparison: a price and a threshold compared as decimal numbers.
#pragma once

// TRUE when both texts are decimal numbers and the price is strictly greater than the
// threshold. A text is a number when, apart from surrounding blanks, it is an optional
// sign followed by digits with at most one '.' and at least one digit ("10000",
// "501.25", ".5", "7."). The integer digits may be grouped by thousands separators as
// people write prices ("3,500.50", "12,345,678"): a first group of one to three digits
// that is not a lone zero, then groups of exactly three; any other comma ("3,50.0",
// "0,5", "1,2345") makes the text no number. An empty or non-numeric text never
// compares greater, so an empty threshold or a price that was not scraped never
// sounds the alarm. The comparison is exact, digit by digit: no rounding through
// floating point.
bool PriceAboveThreshold(const wchar_t *price, const wchar_t *threshold);
