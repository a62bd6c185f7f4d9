// Markdown.ToPDF: a US Letter PDF whose text reads back.
#include "MediaTestSupport.h"

#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

namespace tolvarine {
namespace {

TEST(Markdown, ToPDFWritesAUSLetterPageWhoseTextReadsBack) {
    testing::MediaFolder folder;
    EXPECT_EQ(folder.run("Print Markdown.ToPDF(\"# Report\\n\\nTotal **sum** is 42 & more\", \"out.pdf\")"),
              "True\n");
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(folder.path("out.pdf").string()));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages(), 1);
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    EXPECT_NEAR(page->page_rect().width(), 612, 1);
    EXPECT_NEAR(page->page_rect().height(), 792, 1);
    const poppler::byte_array text = page->text().to_utf8();
    const std::string content(text.begin(), text.end());
    EXPECT_NE(content.find("Report"), std::string::npos) << content;
    EXPECT_NE(content.find("Total sum is 42 & more"), std::string::npos) << content;
}

} // namespace
} // namespace tolvarine
