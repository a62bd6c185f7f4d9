#pragma once
// Markdown to an HTML fragment: a small line-oriented converter, not a full Markdown implementation.
// Every line is classified on its own; block state is one open code block, one open table and one open
// list; inline formatting is a fixed list of delimited-span rules over one block's text, each linear in
// the text's length. Raw
// HTML in the input is escaped, never passed through, and link and image targets that could run script
// or reach local files (javascript:, vbscript:, file:, data:) are dropped. Pure functions, any thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// `stopped`, when given, is asked now and then; once it answers true the conversion ends with "".
std::string markdownToHTML(std::string_view markdown, const std::function<bool()>& stopped = {});
// One block's text with escaping and the inline rules applied.
std::string inlineMarkdownToHTML(std::string_view text);
// True when every character is "-" or ":" (also for an empty cell).
bool isTableSeparatorCell(std::string_view cell);
// "&", "<" and ">" escaped, in that order.
std::string escapeMarkdownText(std::string_view text);

} // namespace tolvarine
