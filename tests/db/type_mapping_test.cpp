/*
 * Sends declared column types through parse_declared_type and map_column_type and checks the field
 * type and size that come out. A table of cases runs under the standard rules, an empty rule list
 * shows what the driver gives by itself, and a short hand-made list shows how a rule is picked.
 */
#include "db/type_mapping.h"

#include <gtest/gtest.h>

namespace shipmap::db {
namespace {

TEST(TypeMapping, StandardRulesOnOracleDeclaredTypes) {
    const auto rules = standard_mapping_rules();
    struct Case {
        const char* declared;
        FieldType type;
        int size;
    } cases[] = {
        // rule 1: formatted decimals with a scale
        {"NUMBER(12,3)", FieldType::Float, 0},
        {"NUMBER(38,1)", FieldType::Float, 0},
        {"NUMBER", FieldType::Float, 0},  // unconstrained: any precision and scale
        // rules 2-4: decimals without a scale by precision
        {"NUMBER(1)", FieldType::Int8, 0},
        {"NUMBER(2,0)", FieldType::Int8, 0},
        {"NUMBER(3)", FieldType::Int16, 0},
        {"NUMBER(4,0)", FieldType::Int16, 0},
        {"NUMBER(5)", FieldType::Int32, 0},
        {"NUMBER(8)", FieldType::Int32, 0},
        // no rule: the driver's own type
        {"NUMBER(9)", FieldType::Int64, 0},
        {"NUMBER(18,0)", FieldType::Int64, 0},
        {"NUMBER(38)", FieldType::Float, 0},
        // rule 5
        {"DATE", FieldType::DateTime, 0},
        {"TIMESTAMP(6)", FieldType::DateTime, 0},
        // text, binary
        {"VARCHAR2(60)", FieldType::Text, 60},
        {"varchar2(1)", FieldType::Text, 1},
        {"CHAR(3)", FieldType::Text, 3},
        {"CLOB", FieldType::Text, 0},
        {"BLOB", FieldType::Blob, 0},
        // SQLite's own names
        {"INTEGER", FieldType::Int64, 0},
        {"TEXT", FieldType::Text, 0},
        {"REAL", FieldType::Float, 0},
        // no declared type at all
        {"", FieldType::Unknown, 0},
    };
    for (const Case& c : cases) {
        const FieldSpec spec = map_column_type(rules, parse_declared_type(c.declared));
        EXPECT_EQ(spec.type, c.type) << c.declared << " -> " << field_type_name(spec.type);
        EXPECT_EQ(spec.size, c.size) << c.declared;
    }
}

TEST(TypeMapping, WithoutRulesIntegersKeepTheDriverType) {
    // The standard rules narrow this same type to Int8, so Int64 here shows that the narrowing
    // comes from the rules alone. A scale above zero gives Float even without them.
    EXPECT_EQ(map_column_type({}, parse_declared_type("NUMBER(2)")).type, FieldType::Int64);
    EXPECT_EQ(map_column_type({}, parse_declared_type("NUMBER(9,3)")).type, FieldType::Float);
}

TEST(TypeMapping, FirstMatchingRuleWinsAndBoundsAreInclusive) {
    // The second rule has no bounds and matches any decimal, so it has to stand last: put first,
    // it would turn all four cases below into Float. Precisions 3 and 4 are the edges of the first
    // rule, while 2 and 5 fall just outside it. NUMBER(2) would be Int64 if no rule matched, so
    // its Float proves the second rule was reached.
    std::vector<MappingRule> rules = {
        {SourceType::Bcd, 3, 4, std::nullopt, std::nullopt, FieldType::Int16},
        {SourceType::Bcd, std::nullopt, std::nullopt, std::nullopt, std::nullopt, FieldType::Float},
    };
    EXPECT_EQ(map_column_type(rules, parse_declared_type("NUMBER(3)")).type, FieldType::Int16);
    EXPECT_EQ(map_column_type(rules, parse_declared_type("NUMBER(4)")).type, FieldType::Int16);
    EXPECT_EQ(map_column_type(rules, parse_declared_type("NUMBER(5)")).type, FieldType::Float);
    EXPECT_EQ(map_column_type(rules, parse_declared_type("NUMBER(2)")).type, FieldType::Float);
}

}  // namespace
}  // namespace shipmap::db
