#pragma once
// Markdown to an HTML fragment: a small line-oriented converter, not a full Markdown implementation.
// Every line is classified on its own; block state is one open code block, one open table and one open
// list; inline formatting is a fixed list of regular-expression replacements over one block's text. Raw
// HTML in the input is escaped, never passed through, and link and image targets that could run script
// or reach local files (javascript:, vbscript:, file:, data:) are dropped. Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

std::string markdownToHTML(std::string_view markdown);
// One block's text with escaping and the inline rules applied.
std::string inlineMarkdownToHTML(std::string_view text);
// True when every character is "-" or ":" (also for an empty cell).
bool isTableSeparatorCell(std::string_view cell);
// "&", "<" and ">" escaped, in that order.
std::string escapeMarkdownText(std::string_view text);

} // namespace tolvarine
