/*
 * Checks that interning keeps one symbol for each exact spelling, that symbols differing in case
 * meet through lower(), and that case mapping reaches beyond ASCII.
 */
#include "language/values/Symbol.h"

#include <gtest/gtest.h>

using tolvarine::Symbol;

TEST(Symbol, InternsOnceAndFoldsCase) {
    Symbol a = Symbol::intern("Total");
    EXPECT_EQ(a, Symbol::intern("Total"));
    EXPECT_NE(a, Symbol::intern("total"));
    EXPECT_EQ(a.lower(), Symbol::intern("TOTAL").lower());
    EXPECT_EQ(a.lower().str(), "total");
    EXPECT_EQ(Symbol::intern("ÄRGER").lower().str(), "ärger");
    EXPECT_TRUE(Symbol().empty());
}

TEST(Symbol, FullCaseMapping) {
    // One ß becomes two letters, so mapping character by character would not do.
    EXPECT_EQ(tolvarine::toUpperFull("straße"), "STRASSE");
    EXPECT_EQ(tolvarine::toLowerFull("ÉCOLE"), "école");
    EXPECT_EQ(tolvarine::toUpperFull("abc"), "ABC");
}
