/*
 * Checks what compiling, evaluating, probing and rendering do with memory. Heap is a test
 * allocator handed to the C functions as a table of three functions, and its map and counters are
 * static, so they carry over from one use to the next. The first test repeats the whole life of an
 * expression, refusing the first request, then the second and so on, until a run gets by without a
 * refusal. The rest look for blocks left behind, count allocations, or push lists, nesting and
 * strings up to the size limit and past it.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/expr/condition.h"
#include "tests/support/allocations.h"
#include "tests/support/errors.h"

namespace qz::test {
namespace {

// An allocator that always moves, leaves rubbish in new and old blocks, knows its blocks, and can refuse one request.
struct Heap {
    static inline std::map<void*, size_t> blocks;
    static inline size_t requests, refused_request;

    static void* take(size_t size) {
        // Requests are numbered from 1, so a refused_request of 0 refuses none.
        if (++requests == refused_request) return nullptr;
        void* block = memset(malloc(size), 0xCD, size);
        blocks[block] = size;
        return block;
    }

    static void give_back(void* block) {
        if (!block) return;
        // at() throws for a pointer that this heap did not hand out or has already taken back. A
        // compiler may drop a plain memset right before free, but not explicit_bzero.
        explicit_bzero(block, blocks.at(block));
        blocks.erase(block);
        free(block);
    }

    static void* move(void* block, size_t size) {
        // A refusal leaves the old block untouched, as realloc does, and without an old block this
        // is a plain request. The copy must precede give_back, which wipes the old block.
        void* moved = take(size);
        if (!moved || !block) return moved;
        memcpy(moved, block, std::min(size, blocks.at(block)));
        give_back(block);
        return moved;
    }
};
constexpr ob_mem_funcs_t heap = {Heap::take, Heap::give_back, Heap::move};

std::string repeated(const std::string& text, size_t count) {
    std::string result;
    while (count--) result += text;
    return result;
}

// Compiles, evaluates, probes and renders a condition that holds. Returns the first failure.
int use_with_heap(const std::string& text, unsigned form) {
    // Compiled with the default allocator, it supplies the results that those from the heap are
    // compared with.
    const Condition model{text, form};
    const unsigned options = form | OB_EXPR_MEM_FUNCS;
    void* block = nullptr;
    int rc = ob_comp_expr_1(text.c_str(), options, declare, model.token(), &block, &heap);
    if (rc != 0) {
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(current_error_id(), rc);
        return rc;
    }

    const ValueArray values{sample_variables(), form};
    const auto evaluate = [&] {
        unsigned holds = 0;
        const int failure = ob_exec_expr_1(block, options, values.entries.data(), values.entries.size(), &holds, &heap);
        EXPECT_EQ(holds, failure == 0);
        return failure;
    };
    rc = evaluate();

    for (const unsigned id : {id_of("i"), id_of("s")}) {
        ob_probe_result_t* list = nullptr;
        if (rc == 0) rc = ob_probe_expr_1(block, options, id, &list, &heap);
        EXPECT_EQ(list != nullptr, rc == 0 && model.list_for(id));
        Heap::give_back(list);
    }

    char* rendered = nullptr;
    if (rc == 0)
        rc = ob_expand_expr_1(block, options, &rendered, nullptr, 0, model.token(), name_of, nullptr, nullptr, &heap);
    EXPECT_EQ(rendered ? rendered : "", rc == 0 ? model.render() : "");
    Heap::give_back(rendered);

    // Whatever failed, the expression is as good as before.
    const size_t requests = std::exchange(Heap::requests, Heap::refused_request);
    // The counter now stands at the refused number, so the next request goes past it and none is
    // refused.
    EXPECT_EQ(evaluate(), 0);
    // The caller's loop needs the count without the extra evaluation.
    Heap::requests = requests;
    EXPECT_EQ(ob_free_expr_1(block, OB_EXPR_MEM_FUNCS, &heap), 0);
    return rc;
}

TEST(ExpressionMemory, SurvivesAMovingAllocatorThatFailsAtEachRequestInTurn) {
    // Each text holds for the sample values. The last adds up i 71 times, which is 497, inside 140
    // levels of parentheses.
    const std::string texts[] = {
        "i == 1 || i IN {2, 7..9} || i > 20 && i != 30",
        "s IN {'abc', 'x'} && s != 'x' || s == 'y'",
        "{i, u, l} == {7, -5, 3} && {s, ss, 'z'}[z + 2] == '['",
        "d.name =~ '^t' && s IN {'x', 'abc'} && bs &< {'0x01', '0x0203'} && "
        "h IN {'0x0 0x0 0x0 0x0 0x0 0x0', '0x1 0x2 0x3 0x4 0x5 0x6'} && s != '" +
            repeated("long", 700) + "'" + repeated(" && d.name !~ 'x$'", 20),
        repeated("(", 70) + repeated("i + (", 70) + "i" + repeated(")", 140),
    };
    for (const std::string& text : texts) {
        for (const unsigned form : both_forms) {
            Heap::refused_request = 0;
            do {
                Heap::requests = 0;
                // The increment in the trace text is what moves the loop on to the next request.
                SCOPED_TRACE(text.substr(0, 60) + ", request " + std::to_string(++Heap::refused_request));
                const int rc = use_with_heap(text, form);
                // A block that cannot shrink is no failure.
                if (rc != 0) {
                    // Only a refused request excuses a failure, so the run must have got as far as
                    // that request.
                    EXPECT_TRUE(rc == OB_EXPR_NO_MEMORY && Heap::requests >= Heap::refused_request) << rc;
                }
                ASSERT_TRUE(Heap::blocks.empty());
            } while (Heap::requests >= Heap::refused_request);
            EXPECT_GT(Heap::refused_request, 3U);
        }
    }
}

TEST(ExpressionMemory, NothingIsLeftOfACheckABadTextOrAFailedEvaluation) {
    void* token = const_cast<Variables*>(&sample_variables());
    // A null block pointer asks for a check only.
    EXPECT_EQ(ob_comp_expr_1("s =~ 'a' && i IN {1, 2}", OB_EXPR_MEM_FUNCS, declare, token, nullptr, &heap), 0);
    for (const char* text : {"s =~ 'a' && i IN {1, 2} && (x)", "s =~ '['", "b IN {'0x01', '0x1'}"})
        EXPECT_NE(ob_comp_expr_1(text, OB_EXPR_MEM_FUNCS, declare, token, nullptr, &heap), 0) << text;

    const ValueArray values{sample_variables(), packed_form};
    // The failures are a division by zero, index 3 in a list of two, and a range from 7 down to 3.
    // More than 1 tells a code from a truth value.
    for (const char* text : {"{i, u} == {1 / z, 2}", "{s, s}[z] == {s, s}[u]", "{i, u} &< {{i, u}, i..u}"})
        EXPECT_GT(Condition(text, packed_form).evaluate(values.entries, OB_EXPR_MEM_FUNCS, &heap), 1) << text;
    EXPECT_GT(Heap::requests, 0U);
    EXPECT_TRUE(Heap::blocks.empty());
}

TEST(ExpressionMemory, CompilingAllocatesOnlyTheBlockAndEvaluatingNothing) {
    const char* text = "i > 90 && u < 10 || f == 3";
    // A first compilation outside the count takes whatever is allocated only once.
    const Condition first_use{text, packed_form};
    const ValueArray values{sample_variables(), packed_form};
    void* block = nullptr;
    // The block, and its shrinking to size.
    EXPECT_LE(count_allocations([&] { ob_comp_expr_1(text, 0, declare, first_use.token(), &block); }), 2U);
    EXPECT_EQ(ob_free_expr_1(block, 0), 0);

    // In the first text neither i > 90 nor the LIKE holds, so all three alternatives are evaluated
    // and a == 1..3 decides.
    for (const char* evaluated : {"i > 90 && u < 10 || ds[z].name LIKE 'x%' || a == 1..u",
                                  "i IN {1, 5..9} && s IN {'x', 'abc'} && b == '0x0102ff'"}) {
        const Condition condition{evaluated, packed_form};
        int holds = 0;
        EXPECT_EQ(count_allocations([&] { holds = condition.evaluate(values.entries); }), 0U);
        EXPECT_EQ(holds, 1);
    }
}

TEST(ExpressionSize, AListWhoseLengthWouldWrapIsRefusedBeforeItIsRead) {
    // The header announces 268435456 elements and has none behind it, so reading them before the
    // size is checked would run past it.
    qz_array_t header{.element_count = 1U << 28};
    const Variables variables = {{"a", absent(QZ_INT32_ARRAY)}};
    EXPECT_EQ(Condition("{a, 1} == 1", packed_form, variables).evaluate({{.ptr_array = &header}}), OB_EXPR_NO_MEMORY);
}

// Each shape holds at any size, until it no longer fits a block.
TEST(ExpressionSize, LongAndDeepTextsWorkOrAreRefused) {
    // A text is the first part count times, the middle once, and the last part count times. The
    // shapes in braces get |<s or |<i added, which asks whether the list contains s or i.
    const std::tuple<const char*, const char*, const char*> shapes[] = {
        {"(", "i", ")"},         {"!!", "i", ""},        {"- -", "i", ""},        {"", "i", "+i"},
        {"i==7&&", "i", ""},     {"i==1||", "i==7", ""}, {"(", "i==7", "&&i>0)"}, {"a[z*", "z", "]"},
        {"{'abc',", "'x'", "}"}, {"{i,", "u", "}"},      {"{1,", "7", "}"},       {"s=~'b'&&", "i", ""}};
    for (const auto& [before, middle, after] : shapes) {
        for (const size_t count : {100, 200, 400, 800, 1600, 30000}) {
            std::string text = repeated(before, count) + middle + repeated(after, count);
            if (*before == '{') text += before[1] == '\'' ? "|<s" : "|<i";
            SCOPED_TRACE(before + std::string{middle} + after + " times " + std::to_string(count));
            const Condition condition{text, both_forms[count / 200 % 2]};
            // A count of 100 has to fit, and beyond that only a lack of room is excused.
            if (count > 100 && condition.error == OB_EXPR_NO_MEMORY) continue;
            ASSERT_EQ(condition.evaluate(), 1);
            condition.probe();
            unsigned same = 0;
            const Condition again{condition.render(), condition.form};
            // The rendered text must compile to an equal expression, not just to one with the same
            // result.
            ASSERT_EQ(ob_same_expr_1(condition.block, again.block, 0, &same), 0);
            EXPECT_EQ(same, 1U);
        }
    }
}

TEST(ExpressionSize, AStringFitsUpToTheBlocksLimit) {
    size_t longest = 0;
    for (size_t length = 65200; length < 65600; length += 3) {
        const std::string string(length, 'x');
        const Variables variables = {{"s", string.c_str()}};
        const Condition condition{"s == '" + string + "'", packed_form, variables};
        // Lengths rise, so this ends as the greatest that compiled.
        if (condition.error == 0) longest = length;
        EXPECT_EQ(condition.error ? condition.error : condition.evaluate(), condition.error ? OB_EXPR_NO_MEMORY : 1);
    }
    EXPECT_GT(longest, 65200U);
    EXPECT_LT(longest, 65535U);
}

}  // namespace
}  // namespace qz::test
