// Lexing and parsing a generated 100,000-line program; the budget for both together is 0.3 s.

#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kLines = 100000;

// A mix of the statements real programs are made of, repeated in whole blocks until the program has at
// least `kLines` lines.
const std::string& program() {
    static const std::string text = [] {
        const char* block[] = {
            "// totals for the report",
            "Var total As Integer = 0",
            "Dim names As Array = [\"Ann\", \"Bo\", \"Cy\"]",
            "For i = 1 To 100 Step 2",
            "    total = total + i * 2 - (i Mod 3)",
            "    If total > 50 And Not done Then",
            "        Print $\"Total so far: {total} after {i} steps\"",
            "    ElseIf total = 10 Then",
            "        Console.WriteLine(\"ten\", total.ToString())",
            "    Else",
            "        scores[i] = Math.Max(scores[i - 1], 3.5) ^ 2",
            "    End If",
            "Next i",
            "Function Average(values As Array, weight As Double = 1.0) As Double",
            "    Return values.Sum() / values.Count * weight",
            "End Function",
            "p = New Point(x: 1, y: 2)",
            "d = {\"name\": \"Ann\", \"age\": 42}",
            "While n < 10",
            "    n = n + 1",
            "End While",
        };
        std::string out;
        int lines = 0;
        while (lines < kLines) {
            for (const char* line : block) {
                out += line;
                out += '\n';
                ++lines;
            }
        }
        return out;
    }();
    return text;
}

void BM_Lex(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvarine::tokenize(program()));
    state.counters["lines"] = kLines;
}

void BM_Parse(benchmark::State& state) {
    const auto tokens = tolvarine::tokenize(program());
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = tokens;
        state.ResumeTiming();
        tolvarine::Parser parser(std::move(copy));
        benchmark::DoNotOptimize(parser.parseProgram());
    }
}

void BM_LexAndParse(benchmark::State& state) {
    for (auto _ : state) {
        tolvarine::Parser parser(tolvarine::tokenize(program()));
        auto statements = parser.parseProgram();
        benchmark::DoNotOptimize(statements);
    }
    state.counters["lines"] = kLines;
    state.counters["budget_s"] = 0.3;
}

// The run's parse: tokens as it goes, Function bodies checked and kept as their text.
void BM_ParseSource(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvarine::Parser::parseSource(program()));
    state.counters["lines"] = kLines;
}

// The same, then every Function body read from its text, as a run that calls each of them reads it.
void BM_ParseSourceAndReadEveryBody(benchmark::State& state) {
    for (auto _ : state) {
        auto statements = tolvarine::Parser::parseSource(program());
        for (const auto& statement : statements)
            if (const tolvarine::RoutineBody* body = tolvarine::routineBody(*statement))
                benchmark::DoNotOptimize(body->statements().size());
        benchmark::DoNotOptimize(statements);
    }
    state.counters["lines"] = kLines;
}

} // namespace

BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSourceAndReadEveryBody)->Unit(benchmark::kMillisecond);
