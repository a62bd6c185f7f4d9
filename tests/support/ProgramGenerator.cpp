/*
 * Writes random but repeatable programs in the language under test, steered by the numbers a
 * ProgramChoices hands out. Generator appends lines of text while a Context, copied for each
 * nested body, records what may be named, called or left at that point. Expression writers return
 * text of a wanted kind, and statement writers emit lines built from it. To keep runs finite,
 * callables call others only in one direction and every body counts its estimated statements
 * against a budget through a shared counter. program() writes globals and callables first, then
 * the main statements, and finally joins the sections in a different order.
 */
#include "ProgramGenerator.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace tolvarine::testing {

// Gives a number from 0 to n - 1. A call with n of 0 or 1 returns 0 without advancing the state,
// so a decision with a single outcome costs nothing from the stream. Since the state is the whole
// memory, one seed gives one program, and adding or removing a single decision in the generator
// changes all that follows it.
unsigned SeededChoices::below(unsigned n) {
    if (n <= 1) return 0;
    // splitmix64: every seed gives its own long, even stream.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return unsigned(z % n);
}

// Takes one byte a decision, or two when n is above 256 and a second byte remains: byte 37 with n
// = 10 gives 7, and bytes 1 and 44 with n = 300 make 300, which gives 0. When the bytes run out
// the answer is 0, which picks the first alternative everywhere, so case 0 of the switches below
// should stay something that ends.
unsigned ByteChoices::below(unsigned n) {
    if (n <= 1) return 0;
    if (at >= size) return 0;
    unsigned value = data[at++];
    if (n > 256 && at < size) value = value * 256 + data[at++];
    return value % n;
}

namespace {

// The kinds the generator believes a value has. The order matters: declaration() uses the number
// of a kind as an index into its table of type names.
enum class Kind { Int, Dbl, Str, Bool, Nil, Arr, Dict, Obj, Fn, Any };

// What the generator remembers of a name it has written. The kind is its own record, not something
// read from the program, so whoever emits an assignment has to keep the value in line with it.
struct Variable {
    std::string name;
    Kind kind;
    int cls = -1;           // for Obj: the class of what it holds
    bool assignable = true; // loop counters of While and Do are not
};

// The signature of a function, sub or method. `cost` estimates the statements one call runs, calls
// inside it included; callers multiply it by how often they run. A result of Nil marks something
// called for its effect.
struct Callable {
    std::string name;
    std::vector<Kind> params;
    Kind result = Kind::Nil;
    long cost = 1;
    bool isSub = false;
};

// `parent` and `methods` are indexes into the generator's vectors. Properties and methods of the
// parent are copied in when the class is declared, so an entry can be used without walking up the
// chain, and a parent has to be complete before a child is written.
struct ClassInfo {
    std::string name;
    int parent = -1;
    int depth = 0;
    std::vector<std::pair<std::string, Kind>> props; // inherited ones included
    std::vector<int> methods;                        // method indexes it answers, inherited ones included
    std::vector<Kind> ctorParams;
    bool hasCtor = false;
};

// What the statement being written may see and do.
struct Context {
    // Innermost scope last. Copying a Context copies the scopes, so names added to a copy vanish
    // with it.
    std::vector<std::vector<Variable>> scopes;
    int loops = 0;          // loops around this point inside the current body
    // Loops multiply it: inside a loop of 4 passes within one of 20 it is 80, and a statement
    // there counts as 80.
    long mult = 1;          // how often this point runs per run of the body
    // Copies of a Context share this pointer, so nested bodies add to the same count as the body
    // around them.
    long* cost = nullptr;   // statements the body runs, counted as it is written
    // Past the budget calls are no longer offered and statement() falls back to its simplest
    // forms. It is a brake rather than a hard limit: statements are still written.
    long budget = 0;
    int functionLimit = 0;  // functions F0 .. F(limit-1) may be called
    int methodLimit = -1;   // methods M0 .. M(limit-1) may be called on objects; -1: none
    int cls = -1;           // inside a method or constructor of this class
    int method = -1;        // inside this method
    bool inFunction = false;
    bool inCtor = false;
    bool inTry = false;
    bool noEquals = false;  // in a call written as a statement, where "=" would be read as an assignment
    int subLimit = 0;       // subs Show0 .. Show(limit-1) may be called
    bool topLevel = true;
    std::string recursion;  // inside a recursive function: its name ("" otherwise)
    // Levels of nested bodies; at 3 statement() stops opening new ones.
    int depth = 0;
};

// Negative numbers carry their own parentheses, so they can follow an operator or take a member
// without the minus sign joining something else.
const char* kIntLiterals[] = {"0", "1", "2", "3", "5", "7", "10", "42", "100", "255", "1000", "(-1)", "(-8)"};
// Values around the point where doubles stop holding every integer, and around the ends of the
// 64-bit range. 3037000499 is the largest integer whose square still fits in that range;
// 3037000500 squared no longer does. The smallest integer is written as a difference because its
// digits alone would be one past the largest.
const char* kEdgeIntegers[] = {"9007199254740992", "9007199254740993", "9007199254740991",
                               "9223372036854775807", "(-9223372036854775807 - 1)", "4611686018427387904",
                               "3037000499", "3037000500", "(-9223372036854775807)", "9223372036854775806"};
const char* kDoubleLiterals[] = {"0.0", "0.5", "1.5", "2.25", "0.1", "3.0", "100.0", "(-2.5)", "0.30000000000000004",
                                 "123456789.125", "1.0000000000000002"};
const char* kEdgeDoubles[] = {"9007199254740992.0", "9007199254740993.0", "9223372036854775807.0",
                              "9223372036854775808.0", "18446744073709551616.0", "(-9223372036854775808.0)",
                              "4503599627370496.5", "1000000000000000.0"};
// Escapes with one backslash put raw UTF-8 bytes into the program, while a doubled backslash
// leaves the escape for the language itself to read. Texts that look like numbers or like Nil
// stand among the others so that comparisons and conversions meet them.
const char* kTexts[] = {"\"\"",      "\"a\"",       "\"ab\"",     "\"Hello\"",       "\"B\"",   "\"a,b,,c\"",
                        "\" x \"",   "\"10\"",      "\"3.5\"",    "\"-7\"",          "\"\xC3\xA9\"", "\"e\\u0301\"",
                        "\"Zebra\"", "\"apple\"",   "\"abc def\"", "\"\xF0\x9F\x98\x80\"", "\"x\\ty\"", "\"Nil\"",
                        "\"9007199254740993\"", "\"1e3\""};

// One object writes one program. `lines` is the buffer that everything is emitted to, and
// program() moves it aside section by section. The choices are held by reference and must outlive
// the generator; every decision goes through them, which is what makes a program repeatable.
class Generator {
public:
    Generator(ProgramChoices& c, bool largeTexts) : choices(c), largeTexts(largeTexts) {}

    std::string program();

private:
    ProgramChoices& choices;
    std::vector<std::string> lines;
    int indent = 0;
    // One counter serves all prefixes, so fresh names cannot meet: v0, i1, err2. Names with fixed
    // spellings, such as the globals, a0 or base, do not end in a number drawn from here.
    int names = 0;
    std::vector<Callable> functions; // F0.. in call order
    std::vector<Callable> subs;
    std::vector<Callable> methods;   // signatures by method index, shared by every class that has it
    std::vector<ClassInfo> classes;
    std::vector<std::pair<std::string, int>> recursive; // name and depth limit
    // The dearest recursive function's cost for a call from its full depth; callOf charges it
    // whichever function and depth it picks.
    long recursiveCost = 0;
    // Exit ends the run and leaves the rest of the program unexecuted, so statement() writes it at
    // most once.
    bool exitUsed = false;
    const bool largeTexts; // whether a program may grow a large text (grownTextProbe)
    int grownProbes = 0;   // large texts grown, at most one a program

    unsigned pick(unsigned n) { return choices.below(n); }
    // The rare side of a decision; never taken once the choices have run out.
    bool chance(unsigned inN) { return pick(inN) == inN - 1; }
    // The pool's length is deduced from the array, so adding an entry is enough to have it picked.
    // Pools must be real arrays, not pointers.
    template <std::size_t N> std::string any(const char* const (&pool)[N]) { return pool[pick(unsigned(N))]; }

    // Two spaces for each level of `indent`. It adds nothing to the cost; statement() does that
    // for the statements it writes.
    void emit(const std::string& text) { lines.push_back(std::string(std::size_t(indent) * 2, ' ') + text); }
    std::string fresh(const char* prefix) { return prefix + std::to_string(names++); }

    // ---- names in scope ----
    std::vector<Variable> visible(const Context& ctx, Kind kind, bool needAssignable = false) const {
        // Walks from the innermost scope outwards and from the latest name to the earliest. A name
        // is noted as seen before the filter looks at it, so an inner variable hides an outer one
        // even when its own kind does not fit: with an outer Int v1 and an inner Str v1, a request
        // for Int does not offer v1. Without that, the program would read a text where an integer
        // was meant.
        std::vector<Variable> out;
        std::vector<std::string> seen;
        for (auto scope = ctx.scopes.rbegin(); scope != ctx.scopes.rend(); ++scope)
            for (auto v = scope->rbegin(); v != scope->rend(); ++v) {
                if (std::find(seen.begin(), seen.end(), v->name) != seen.end()) continue;
                seen.push_back(v->name);
                if ((kind == Kind::Any || v->kind == kind) && (!needAssignable || v->assignable)) out.push_back(*v);
            }
        return out;
    }
    // Returns nothing when no visible name fits, and then takes no choice from the stream. Callers
    // need a fallback, usually a literal or another statement.
    std::optional<Variable> variable(const Context& ctx, Kind kind, bool needAssignable = false) {
        auto vars = visible(ctx, kind, needAssignable);
        if (vars.empty()) return std::nullopt;
        return vars[pick(unsigned(vars.size()))];
    }
    // Goes into the innermost scope, which must exist. Call it after the value has been written,
    // or the value might read the name it is about to define.
    void declare(Context& ctx, Variable v) { ctx.scopes.back().push_back(std::move(v)); }

    // Asks whether a call still fits: with 30 spent, a multiplier of 4 and a budget of 60, a
    // callee costing 5 makes 50 and is allowed, one costing 8 makes 62 and is not. It changes
    // nothing; spend() has to follow once the call is really written.
    bool affordable(const Context& ctx, long calleeCost) const {
        return *ctx.cost + ctx.mult * calleeCost <= ctx.budget;
    }
    void spend(Context& ctx, long calleeCost) { *ctx.cost += ctx.mult * calleeCost; }

    // ---- expressions ----
    // Values that containers and texts take in: no arrays, dictionaries or objects, so that no loop can
    // make a value hold itself twice over and double its size at every pass.
    Kind scalarKind(bool withNil = true) {
        // Int stands twice to come up more often. Nil must remain the last entry, since leaving it
        // out is done by picking among the first five.
        static const Kind kinds[] = {Kind::Int, Kind::Str, Kind::Dbl, Kind::Bool, Kind::Int, Kind::Nil};
        return kinds[pick(withNil ? 6 : 5)];
    }
    std::string scalar(Context& ctx, int depth) { return expr(ctx, scalarKind(), depth); }
    // What ToString can be asked of (Nil has no members).
    std::string printable(Context& ctx, int depth) { return expr(ctx, scalarKind(false), depth); }
    Kind concreteKind() {
        // Neither Fn nor Any may be added here: expr() and leaf() turn Any into a concrete kind
        // through this table, and leaf() would call itself again on Any. Int and Str are listed
        // twice for weight.
        static const Kind kinds[] = {Kind::Int, Kind::Str, Kind::Dbl, Kind::Bool, Kind::Arr,
                                     Kind::Int, Kind::Str, Kind::Dict, Kind::Nil, Kind::Obj};
        return kinds[pick(10)];
    }
    std::string expr(Context& ctx, Kind kind, int depth);
    std::string leaf(Context& ctx, Kind kind);
    std::string intExpr(Context& ctx, int depth);
    std::string dblExpr(Context& ctx, int depth);
    std::string strExpr(Context& ctx, int depth);
    std::string boolExpr(Context& ctx, int depth);
    std::string arrExpr(Context& ctx, int depth);
    std::string dictExpr(Context& ctx, int depth);
    std::string objExpr(Context& ctx, int depth, int* cls = nullptr);
    std::string fnExpr(Context& ctx);
    std::string fault(Context& ctx);
    std::optional<std::string> callOf(Context& ctx, Kind kind, int depth);
    std::string arguments(Context& ctx, const std::vector<Kind>& params, int depth);
    std::string newObject(Context& ctx, int cls, int depth);
    std::string textLiteral() { return any(kTexts); }

    // ---- statements ----
    void block(Context& ctx, int count);
    void statement(Context& ctx);
    void printStatement(Context& ctx);
    void declaration(Context& ctx);
    void assignment(Context& ctx);
    void ifStatement(Context& ctx);
    void forLoop(Context& ctx);
    void forEachLoop(Context& ctx);
    void whileLoop(Context& ctx);
    void loopLocals(Context& ctx);
    void selectCase(Context& ctx);
    void tryStatement(Context& ctx);
    void callStatement(Context& ctx);
    void containerChange(Context& ctx);
    void objectChange(Context& ctx);
    void numberProbe(Context& ctx);
    void textProbe(Context& ctx);
    void leaveStatement(Context& ctx);
    void callValueProbe(Context& ctx);
    void elementProbe(Context& ctx);
    void textGrowth(Context& ctx);
    std::string growthTarget(Context& ctx, const std::string& start, const std::string& counter, bool& named);
    std::string growthSum(const std::string& target, bool named, const std::vector<std::string>& terms);
    void grownTextProbe(Context& ctx);
    std::string textTerm(Context& ctx);
    // The lines written between these two run inside a Try whose Catch prints the error.
    void caughtStart() {
        // Opens a Try that caughtEnd() must close, on every path out of the writer, or the
        // program's blocks and the indentation no longer match.
        emit("Try");
        ++indent;
    }
    void caughtEnd() {
        --indent;
        emit("Catch problem");
        ++indent;
        emit("Print(problem)");
        --indent;
        emit("End Try");
    }
    // What a method may cost: 30, 120 and 480 for indexes 0 to 2, then 1500 from index 3 on, times
    // the class depth plus one. Higher indexes get more because they may call the lower ones, and
    // deeper classes more because an override may also run the method it hides.
    static long methodBudget(int index, int depth) {
        return std::min(30L << std::min(2 * index, 20), 1500L) * (depth + 1);
    }
    void body(Context& ctx, int count, long iterations, bool newScope);

    // ---- declarations ----
    void declareGlobals(Context& ctx);
    void declareFunction(Context& top, std::size_t index);
    void declareRecursive(Context& top);
    void declareSub(Context& top);
    void declareClass(Context& top);
    Context callableContext(const Context& top, std::vector<std::pair<std::string, Kind>> params, long* cost,
                            long budget);
    std::vector<std::pair<std::string, Kind>> parameters(std::size_t count, std::vector<Kind>& kinds);
};

// ---------------------------------------------------------------------------------------------------------
// Expressions. Every operation is written in parentheses, so no precedence rule of the language (Not below
// the comparisons, unary minus below ^) can change what was meant; none spans a line.

std::string Generator::expr(Context& ctx, Kind kind, int depth) {
    // The entry point for a value of a wanted kind. It settles Any first, may swap in a fault, and
    // then either ends in a leaf or hands over to the writer of that kind with one level less.
    if (kind == Kind::Any) kind = concreteKind();
    // Faults: often inside Try (the error is caught and printed), seldom elsewhere (the run ends there).
    if (ctx.inTry ? chance(16) : chance(700)) return fault(ctx);
    // Depth shrinks by one at each level and zero goes to a leaf, so the recursion ends whatever
    // the choices are. One time in three it stops early, which keeps short expressions common.
    if (depth <= 0 || chance(3)) return leaf(ctx, kind);
    switch (kind) {
    case Kind::Int: return intExpr(ctx, depth - 1);
    case Kind::Dbl: return dblExpr(ctx, depth - 1);
    case Kind::Str: return strExpr(ctx, depth - 1);
    case Kind::Bool: return boolExpr(ctx, depth - 1);
    case Kind::Arr: return arrExpr(ctx, depth - 1);
    case Kind::Dict: return dictExpr(ctx, depth - 1);
    case Kind::Obj: return objExpr(ctx, depth - 1);
    case Kind::Fn: return fnExpr(ctx);
    case Kind::Nil:
        // Nil as the result of a call comes from methods written as a Sub.
        if (auto call = callOf(ctx, Kind::Nil, depth - 1)) return *call;
        // The second form is a Nil that has to be looked up at run time, not one that stands in
        // the source.
        return chance(2) ? "Nil" : "({\"k\": 1}[\"missing\"])";
    case Kind::Any: break;
    }
    return "Nil";
}

// The smallest expression of a kind. Two times in three it looks for a visible variable; when none
// fits, or otherwise, it writes a literal. For Any, a variable of whatever kind will do.
std::string Generator::leaf(Context& ctx, Kind kind) {
    if (!chance(3))
        if (auto v = variable(ctx, kind)) return v->name;
    switch (kind) {
    // Integers near the limits appear only inside Try, since the sums and products around them
    // easily overflow and an uncaught error would end the run early.
    case Kind::Int: return ctx.inTry && chance(6) ? any(kEdgeIntegers) : any(kIntLiterals);
    case Kind::Dbl: return chance(6) ? any(kEdgeDoubles) : any(kDoubleLiterals);
    case Kind::Str: return textLiteral();
    case Kind::Bool: return chance(2) ? "True" : "False";
    case Kind::Arr: {
        static const char* arrays[] = {"[]", "[1, 2, 3]", "[\"b\", \"a\", \"B\"]", "[1, 2.5, \"x\", True, Nil]",
                                       "[[1, 2], [3, 4]]", "[3, 1.5, 2]", "[9007199254740993, 9007199254740992.0]",
                                       // Arrays of one kind, whose elements are stored unboxed until another
                                       // kind arrives.
                                       "[1.5, -0.0, 2.5]", "[True, False, True]",
                                       "[9223372036854775807, -9223372036854775807, 0]",
                                       "[9007199254740992.0, 9007199254740991.0]"};
        return any(arrays);
    }
    case Kind::Dict: {
        static const char* dicts[] = {"{}", "{\"a\": 1, \"b\": 2}", "{\"name\": \"Ann\", \"age\": 7}",
                                      "{1: \"x\", \"1\": \"y\"}", "{\"k\": [1, 2], \"count\": 9}"};
        return any(dicts);
    }
    case Kind::Obj: return objExpr(ctx, 0);
    case Kind::Fn: return fnExpr(ctx);
    case Kind::Nil: return "Nil";
    case Kind::Any: return leaf(ctx, concreteKind());
    }
    return "Nil";
}

// Writes an expression meant to fail when it is run: division by zero, a bad index, operands of
// the wrong kind, an unknown name or member, an overflow, or a call that does not fit. Each is
// parenthesised or a plain call or member, so it can stand wherever a value can.
std::string Generator::fault(Context& ctx) {
    switch (pick(16)) {
    case 0: return "(1 / 0)";
    case 1: return "(7 \\ 0)";
    case 2: return "(5 Mod 0)";
    case 3: return "([1, 2, 3][3])";
    case 4: return "(\"abc\"[-1])";
    case 5: return "(Nil.Length)";
    case 6: return "(\"a\" - 1)";
    case 7: return "(True + 1)";
    case 8: return "(\"10\" < 9)";
    case 9: return "(9223372036854775807 + 1)";
    case 10: return "((-9223372036854775807 - 1) * (-1))";
    case 11: return "(undefinedName" + std::to_string(pick(3)) + ")";
    case 12: return "(5(1))";
    case 13: return "(\"text\".Lenght)";
    // The misspelling is intended. It has to be a member texts do not have; spelled correctly, the
    // line would be a valid read.
    case 14: {
        if (!functions.empty() && ctx.functionLimit > 0) {
            // The smaller of the two bounds keeps the pick among functions that exist and may be
            // called from here.
            const Callable& f = functions[pick(unsigned(std::min<std::size_t>(functions.size(), ctx.functionLimit)))];
            return f.name + "()"; // arity mismatch unless it takes nothing
        }
        return "([1][\"x\"])";
    }
    default: {
        // Without a visible object the case falls to the negated text below, so it still yields a
        // fault.
        if (auto v = variable(ctx, Kind::Obj); v && v->cls >= 0) return v->name + ".Missing";
        return "(-\"5\")";
    }
    }
}

// One expression for each parameter, in order and of its kind; no parameters give "()".
std::string Generator::arguments(Context& ctx, const std::vector<Kind>& params, int depth) {
    std::string out = "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) out += ", ";
        out += expr(ctx, params[i], depth);
    }
    return out + ")";
}

// A call that gives a value of the kind, when one is allowed and affordable here.
std::optional<std::string> Generator::callOf(Context& ctx, Kind kind, int depth) {
    // Each option is a letter followed by a name or number, so one list can hold all kinds of
    // call: "F2" is functions[2], "RWalk0" a recursive function, "Ov5.M1" a method on the variable
    // v5, and "SM1" a method on the object itself. The letter is taken off once the choice is
    // made.
    std::vector<std::string> options;
    // A function's own limit is its index, so F2 can reach F0 and F1 but neither itself nor a
    // later one. That order is what rules out endless mutual recursion.
    for (int i = 0; i < ctx.functionLimit && i < int(functions.size()); ++i)
        if (functions[i].result == kind && affordable(ctx, functions[i].cost)) options.push_back("F" + std::to_string(i));
    // Recursive functions are offered where all plain functions may be called, and not from inside
    // another recursive one, where the cost of one would be multiplied by the depth of the other.
    if (kind == Kind::Int)
        for (auto& [name, limit] : recursive)
            if (ctx.functionLimit >= int(functions.size()) && ctx.recursion.empty() && affordable(ctx, recursiveCost))
                options.push_back("R" + name);
    // The method index plays the part the function index plays above. An override keeps the index
    // of what it hides, so the rule holds whichever class the object turns out to have.
    if (ctx.methodLimit > 0)
        for (const Variable& v : visible(ctx, Kind::Obj))
            if (v.cls >= 0)
                for (int m : classes[v.cls].methods)
                    if (m < ctx.methodLimit && methods[m].result == kind && affordable(ctx, methods[m].cost))
                        options.push_back("O" + v.name + "." + methods[m].name);
    // Inside a method the object's own methods with a lower index may be called too.
    if (ctx.cls >= 0 && ctx.method >= 0)
        for (int m : classes[ctx.cls].methods)
            if (m < ctx.method && methods[m].result == kind && affordable(ctx, methods[m].cost))
                options.push_back("S" + methods[m].name);
    if (options.empty()) return std::nullopt;
    std::string chosen = options[pick(unsigned(options.size()))];
    char how = chosen[0];
    chosen.erase(0, 1);
    if (how == 'F') {
        const Callable& f = functions[std::stoul(chosen)];
        // Charged before the arguments are written, so that calls within them see what is left of
        // the budget.
        spend(ctx, f.cost);
        return f.name + arguments(ctx, f.params, depth);
    }
    if (how == 'R') {
        spend(ctx, recursiveCost);
        int limit = 0;
        for (auto& [name, l] : recursive)
            if (name == chosen) limit = l;
        // The depth is a literal from 0 to the function's limit and not an expression, because the
        // recursion's length and its charged cost both rest on it. The second argument is a leaf.
        return chosen + "(" + std::to_string(pick(unsigned(limit + 1))) + ", " + expr(ctx, Kind::Int, 0) + ")";
    }
    // "v5.M1" gives "M1". A call on the object itself has no dot and is taken whole on the next
    // line.
    std::string methodName = chosen.substr(chosen.find('.') + 1);
    if (how == 'S') methodName = chosen;
    const Callable* m = nullptr;
    for (const Callable& c : methods)
        if (c.name == methodName) m = &c;
    // The pointer is set here: the name came from `methods`, and each entry there has its own
    // name.
    spend(ctx, m->cost);
    if (how == 'S') return std::string(chance(2) ? "Me." : "Self.") + chosen + arguments(ctx, m->params, depth);
    return chosen + arguments(ctx, m->params, depth);
}

std::string Generator::intExpr(Context& ctx, int depth) {
    // Operands are parenthesised or take a member directly, and come from expr(), so nesting is
    // free. Multiplication uses a small literal on the right and the divisors here are 1 to 9 or
    // -3, so products grow slowly and a division by zero is left to fault() and the probes. The
    // last cases try a call, then an object's property, then a leaf.
    switch (pick(16)) {
    case 0: return "(" + expr(ctx, Kind::Int, depth) + " + " + expr(ctx, Kind::Int, depth) + ")";
    case 1: return "(" + expr(ctx, Kind::Int, depth) + " - " + expr(ctx, Kind::Int, depth) + ")";
    case 2: return "(" + expr(ctx, Kind::Int, depth) + " * " + any(kIntLiterals) + ")";
    case 3: return "(" + expr(ctx, Kind::Int, depth) + " \\ " + std::to_string(pick(9) + 1) + ")";
    case 4: return "(" + expr(ctx, Kind::Int, depth) + " Mod " + (chance(2) ? "(-3)" : std::to_string(pick(9) + 1)) + ")";
    case 5: return "(-" + expr(ctx, Kind::Int, depth) + ")";
    case 6: return expr(ctx, Kind::Arr, depth) + ".Count";
    case 7: return expr(ctx, Kind::Str, depth) + ".Length";
    case 8: return expr(ctx, Kind::Str, depth) + ".IndexOf(" + textLiteral() + ")";
    case 9: return "(" + expr(ctx, Kind::Int, depth) + ").Abs()";
    case 10: return "(" + expr(ctx, Kind::Int, depth) + ").Clamp(" + any(kIntLiterals) + ", " + any(kIntLiterals) + ")";
    case 11: return expr(ctx, Kind::Dict, depth) + ".Count";
    case 12: return "(" + expr(ctx, Kind::Bool, depth) + ").ToInteger()";
    case 13: return "(" + expr(ctx, Kind::Dbl, depth) + ").ToInteger()";
    case 14: return "(" + expr(ctx, Kind::Int, depth) + " + " + expr(ctx, Kind::Bool, depth) + ")";
    default:
        if (auto call = callOf(ctx, Kind::Int, depth)) return *call;
        // Reads the first integer property. Two times in three its first letter is made a capital
        // by subtracting 32, "p0" to "P0", so that member lookup is tried in another letter case.
        // This needs property names that begin with a small ASCII letter.
        if (auto v = variable(ctx, Kind::Obj); v && v->cls >= 0)
            for (auto& [name, kind] : classes[v->cls].props)
                if (kind == Kind::Int) return v->name + "." + (chance(3) ? name : std::string(1, char(name[0] - 32)) + name.substr(1));
        return leaf(ctx, Kind::Int);
    }
}

std::string Generator::dblExpr(Context& ctx, int depth) {
    // The kind is an expectation the writer makes: quotients, powers, square roots and a text of
    // digits minus an integer are all filed under Dbl, whatever exact value the program computes.
    switch (pick(12)) {
    case 0: return "(" + expr(ctx, Kind::Dbl, depth) + " + " + expr(ctx, Kind::Int, depth) + ")";
    case 1: return "(" + expr(ctx, Kind::Int, depth) + " / " + std::to_string(pick(7) + 1) + ")";
    case 2: return "(" + expr(ctx, Kind::Dbl, depth) + " * " + expr(ctx, Kind::Dbl, depth) + ")";
    case 3: return "(" + expr(ctx, Kind::Dbl, depth) + " - " + expr(ctx, Kind::Dbl, depth) + ")";
    case 4: return "(" + expr(ctx, Kind::Int, depth) + " ^ " + std::to_string(pick(5)) + ")";
    case 5: return "(" + expr(ctx, Kind::Dbl, depth) + ").Round(" + std::to_string(pick(4)) + ")";
    case 6: return "(" + expr(ctx, Kind::Dbl, depth) + ").Floor()";
    case 7: return "(" + expr(ctx, Kind::Int, depth) + ").ToDouble()";
    case 8: return "Math.Sqrt(" + expr(ctx, Kind::Int, depth) + ")";
    case 9: return std::string("(") + (chance(2) ? "\"2.5\"" : "\"10\"") + " - " + expr(ctx, Kind::Int, depth) + ")";
    // A text in arithmetic: the minus sign has no meaning for texts, so the operand has to be read
    // as a number.
    case 10: return "(-" + expr(ctx, Kind::Dbl, depth) + ")";
    default:
        if (auto call = callOf(ctx, Kind::Dbl, depth)) return *call;
        return leaf(ctx, Kind::Dbl);
    }
}

std::string Generator::strExpr(Context& ctx, int depth) {
    // Results may grow, by sums or up to three copies, but only by a few terms at a level. What
    // keeps texts small across loop passes is the length test that assignment() writes, not
    // anything here.
    switch (pick(17)) {
    case 0: return "(" + expr(ctx, Kind::Str, depth) + " + " + scalar(ctx, depth) + ")";
    case 1: return "(" + scalar(ctx, depth) + " + " + expr(ctx, Kind::Str, depth) + ")";
    // The first hole uses printable(), which leaves Nil out, while the plain sums above may take
    // it.
    case 2: return "$\"<{" + printable(ctx, depth) + "}|{" + expr(ctx, Kind::Int, depth) + "}>\"";
    case 3: return expr(ctx, Kind::Str, depth) + ".ToUppercase()";
    case 4: return expr(ctx, Kind::Str, depth) + ".Trim()";
    case 5: return expr(ctx, Kind::Str, depth) + ".Replace(\"a\", \"-\")";
    case 6: return expr(ctx, Kind::Str, depth) + ".SubString(" + std::to_string(pick(3)) + ", " + std::to_string(pick(4)) + ")";
    case 7: return expr(ctx, Kind::Arr, depth) + ".Join(" + (chance(2) ? "" : "\"-\"") + ")";
    case 8: return "(" + printable(ctx, depth) + ").ToString()";
    case 9: return "TypeOf(" + expr(ctx, Kind::Any, depth) + ")";
    case 10: return "(" + expr(ctx, Kind::Str, depth) + " * " + std::to_string(pick(4)) + ")";
    case 11: return expr(ctx, Kind::Str, depth) + ".PadLeft(" + std::to_string(pick(8)) + ", \"0\")";
    case 12: return expr(ctx, Kind::Str, depth) + ".Reverse()";
    case 13: return expr(ctx, Kind::Str, depth) + ".Left(2)";
    case 14: return "(" + expr(ctx, Kind::Dbl, depth) + ").ToString()";
    case 15:
        // The first text property of the object, or a literal when it has none.
        if (auto v = variable(ctx, Kind::Obj); v && v->cls >= 0)
            for (auto& [name, kind] : classes[v->cls].props)
                if (kind == Kind::Str) return v->name + "." + name;
        return textLiteral();
    default:
        if (auto call = callOf(ctx, Kind::Str, depth)) return *call;
        return leaf(ctx, Kind::Str);
    }
}

std::string Generator::boolExpr(Context& ctx, int depth) {
    // No "=" in this table. Case 3 below is the one place in this writer that chooses it, and it
    // checks noEquals first.
    static const char* order[] = {" < ", " <= ", " > ", " >= ", " <> "};
    switch (pick(14)) {
    case 0: return "(" + expr(ctx, Kind::Int, depth) + any(order) + expr(ctx, Kind::Dbl, depth) + ")";
    case 1: return "(" + expr(ctx, Kind::Str, depth) + any(order) + expr(ctx, Kind::Str, depth) + ")";
    case 2: return "(" + expr(ctx, Kind::Int, depth) + any(order) + expr(ctx, Kind::Int, depth) + ")";
    case 3:
        // Any two kinds may meet here, since equality is asked of values of different kinds too.
        // In a call written as a statement the form is held to "<>".
        return "(" + expr(ctx, Kind::Any, depth) + (ctx.noEquals || chance(2) ? " <> " : " = ") +
               expr(ctx, Kind::Any, depth) + ")";
    case 4: return "(" + expr(ctx, Kind::Bool, depth) + " And " + expr(ctx, Kind::Bool, depth) + ")";
    // And takes two Booleans, while Or, Xor and Not are also given other kinds, so that the truth
    // of numbers, texts and containers is exercised.
    case 5: return "(" + expr(ctx, Kind::Any, depth) + " Or " + expr(ctx, Kind::Any, depth) + ")";
    case 6: return "(" + expr(ctx, Kind::Any, depth) + " Xor " + expr(ctx, Kind::Bool, depth) + ")";
    case 7: return "(Not " + expr(ctx, Kind::Any, depth) + ")";
    case 8: return expr(ctx, Kind::Arr, depth) + ".Contains(" + expr(ctx, Kind::Any, depth) + ")";
    case 9: return expr(ctx, Kind::Str, depth) + ".StartsWith(" + textLiteral() + ")";
    case 10: return expr(ctx, Kind::Dict, depth) + ".ContainsKey(\"" + (chance(2) ? "a" : "name") + "\")";
    case 11: return "(" + expr(ctx, Kind::Int, depth) + ").IsEven";
    case 12: return "IsNil(" + expr(ctx, Kind::Any, depth) + ")";
    default:
        if (auto call = callOf(ctx, Kind::Bool, depth)) return *call;
        return leaf(ctx, Kind::Bool);
    }
}

std::string Generator::arrExpr(Context& ctx, int depth) {
    switch (pick(9)) {
    // Zero to three elements, drawn through scalar(), so no container ends up inside this one.
    // Case 6 writes the nested array instead, with a fixed shape.
    case 0: {
        std::string out = "[";
        for (unsigned i = 0, n = pick(4); i < n; ++i) out += (i ? ", " : "") + scalar(ctx, depth);
        return out + "]";
    }
    case 1: return expr(ctx, Kind::Arr, depth) + ".Slice(" + std::to_string(pick(3)) + ")";
    case 2: return expr(ctx, Kind::Str, depth) + ".Split(\",\")";
    case 3: return expr(ctx, Kind::Dict, depth) + ".Keys";
    case 4: return expr(ctx, Kind::Arr, depth) + ".Distinct()";
    case 5: return expr(ctx, Kind::Str, depth) + ".Chars";
    case 6: return "[" + expr(ctx, Kind::Int, depth) + ", [" + expr(ctx, Kind::Str, depth) + "]]";
    case 7: return "Array(" + expr(ctx, Kind::Int, depth) + ", " + scalar(ctx, depth) + ")";
    default:
        if (auto call = callOf(ctx, Kind::Arr, depth)) return *call;
        return leaf(ctx, Kind::Arr);
    }
}

std::string Generator::dictExpr(Context& ctx, int depth) {
    switch (pick(3)) {
    case 0: {
        std::string out = "{";
        // Keys are drawn from k0 to k3 with repetition, so one literal may give the same key
        // twice. containerChange() uses the same four, which makes its reads and removals hit
        // existing entries.
        for (unsigned i = 0, n = pick(4); i < n; ++i)
            out += (i ? ", " : "") + std::string("\"k") + std::to_string(pick(4)) + "\": " + scalar(ctx, depth);
        return out + "}";
    }
    case 1: return "{\"a\": " + expr(ctx, Kind::Int, depth) + ", \"b\": " + expr(ctx, Kind::Arr, depth) + "}";
    default:
        if (auto call = callOf(ctx, Kind::Dict, depth)) return *call;
        return leaf(ctx, Kind::Dict);
    }
}

std::string Generator::newObject(Context& ctx, int cls, int depth) {
    // The reference stays good while the arguments are written, since expressions do not add
    // classes. Constructor parameters come from parameters(), whose kinds include no objects, so
    // making one object cannot require another.
    const ClassInfo& c = classes[cls];
    switch (pick(3)) {
    case 0: return "New " + c.name + arguments(ctx, c.ctorParams, depth);
    case 1: return c.name + arguments(ctx, c.ctorParams, depth); // the class name called as a function
    // A class without a constructor is written here with no parentheses at all; the two forms
    // above give it an empty pair.
    default: return "New " + c.name + (c.hasCtor ? arguments(ctx, c.ctorParams, depth) : std::string());
    }
}

// With `cls` given, the caller wants to record the class: a new object is written and its class
// index stored, instead of reusing a variable. Nothing is stored when "Nil" is returned, so
// callers check for classes and inCtor beforehand or start from a sound value.
std::string Generator::objExpr(Context& ctx, int depth, int* cls) {
    // A constructor or property initialiser that made objects could make its own class again
    // without end, so there the answer is Nil.
    if (classes.empty() || ctx.inCtor) return "Nil";
    if (!cls && chance(2))
        if (auto v = variable(ctx, Kind::Obj); v && v->cls >= 0) return v->name;
    int which = int(pick(unsigned(classes.size())));
    if (cls) *cls = which;
    return newObject(ctx, which, depth);
}

// Names a function without calling it: one of the program's own within the limit, or a built-in
// one. Recursive functions are left out, since a caller choosing the first argument freely would
// break their depth limit.
std::string Generator::fnExpr(Context& ctx) {
    if (ctx.functionLimit > 0 && !functions.empty() && chance(2))
        return functions[pick(unsigned(std::min<std::size_t>(functions.size(), ctx.functionLimit)))].name;
    return chance(2) ? "Math.Sqrt" : "TypeOf";
}

// ---------------------------------------------------------------------------------------------------------
// Statements

void Generator::block(Context& ctx, int count) {
    for (int i = 0; i < count; ++i) statement(ctx);
}

void Generator::body(Context& ctx, int count, long iterations, bool newScope) {
    // A copy, so names, multiplier and depth fall back by themselves afterwards, while the cost
    // still reaches the shared counter.
    Context inner = ctx;
    // A body that runs zero times is charged as one pass. A multiplier of 0 would make everything
    // inside look free, calls and nested loops included.
    inner.mult = ctx.mult * std::max<long>(iterations, 1);
    inner.depth = ctx.depth + 1;
    // Names declared in a body that may not run are not used after it (Var in an If is only bound when the
    // branch runs), whatever scope the language gives it.
    inner.scopes.emplace_back();
    (void)newScope;
    ++indent;
    block(inner, count);
    --indent;
}

void Generator::statement(Context& ctx) {
    // Charged before the kind is chosen, times the current multiplier: one statement inside loops
    // of 4 and 3 passes adds 12.
    spend(ctx, 1);
    // At the depth limit or over the budget only the first four kinds remain: print, declare and
    // assign. These open no blocks, so a program winds down instead of growing further.
    const bool deep = ctx.depth >= 3 || *ctx.cost > ctx.budget;
    unsigned kind = deep ? pick(4) : pick(24);
    switch (kind) {
    case 0: case 1: printStatement(ctx); return;
    case 2: declaration(ctx); return;
    case 3: assignment(ctx); return;
    case 4: case 5: ifStatement(ctx); return;
    case 6: forLoop(ctx); return;
    case 7: forEachLoop(ctx); return;
    case 8: whileLoop(ctx); return;
    case 9: selectCase(ctx); return;
    case 10: case 11: tryStatement(ctx); return;
    case 12: case 13: callStatement(ctx); return;
    case 14: containerChange(ctx); return;
    case 15: objectChange(ctx); return;
    case 16: numberProbe(ctx); return;
    case 17: textProbe(ctx); return;
    case 18: leaveStatement(ctx); return;
    case 19:
        // Thrown freely where a Catch is waiting, and one time in four inside a function.
        // Elsewhere an uncaught error would cut the program short too often.
        if (ctx.inTry || (ctx.inFunction && chance(4))) {
            emit("Throw " + expr(ctx, Kind::Any, 1));
            return;
        }
        printStatement(ctx);
        return;
    case 21: callValueProbe(ctx); return;
    case 22: elementProbe(ctx); return;
    case 23:
        // loopLocals opens blocks of its own, so it checks the depth here; otherwise a text is
        // grown.
        if (ctx.depth < 3 && chance(2)) return loopLocals(ctx);
        textGrowth(ctx);
        return;
    case 20:
        // Limited to the outer levels of the main program and to one chance in sixteen, because
        // what stands after an executed Exit is not run.
        if (ctx.topLevel && ctx.depth <= 1 && !exitUsed && chance(16)) {
            exitUsed = true;
            emit("System.Exit(" + std::to_string(pick(4)) + ")");
            return;
        }
        declaration(ctx);
        return;
    default: printStatement(ctx); return;
    }
}

void Generator::printStatement(Context& ctx) {
    switch (pick(4)) {
    case 0: emit("Print(" + expr(ctx, Kind::Any, 2) + ", " + expr(ctx, Kind::Any, 1) + ")"); return;
    // The fresh label makes each such line of output traceable to one statement, which helps when
    // two outputs are compared.
    case 1: emit("Print(\"" + fresh("p") + ":\", " + expr(ctx, Kind::Any, 3) + ")"); return;
    default: {
        std::string e = expr(ctx, Kind::Any, 3);
        // An interpolated text begins with "(" for the parser too: that would be Print's own parenthesis.
        emit(e[0] == '(' || e[0] == '$' ? "Print(" + e + ")" : "Print " + e);
    }
    }
}

void Generator::declaration(Context& ctx) {
    // Indexed by the number of the kind, in the order of the enum: 0 is Int, 5 is Arr, and Nil,
    // Dict, Obj and Fn are declared as Object.
    static const char* typeNames[] = {"Integer", "Double", "String", "Boolean", "Object", "Array", "Object", "Object", "Object"};
    Kind kind = concreteKind();
    if (kind == Kind::Fn) kind = Kind::Int;
    std::string name;
    // Now and then a name that an outer scope holds already: the new one hides it from here on.
    auto same = visible(ctx, kind, true);
    // `same` holds assignable names only, so the counter of a While is not redeclared; setting it
    // back could keep its loop from ending. Objects get fresh names.
    if (!same.empty() && chance(5) && kind != Kind::Obj) name = same[pick(unsigned(same.size()))].name;
    else name = fresh(chance(6) ? "V" : "v");
    int cls = -1;
    std::string value;
    if (kind == Kind::Obj) {
        // The kind changes together with the value, so the name is recorded as holding Nil.
        if (classes.empty() || ctx.inCtor) kind = Kind::Nil, value = "Nil";
        else value = objExpr(ctx, 2, &cls);
    } else {
        value = expr(ctx, kind, 2);
    }
    if (kind != Kind::Nil && chance(12)) {
        emit("Var " + name + " As " + typeNames[int(kind) % 9]); // no value: Nil whatever the type says
        // Recorded as Nil, because that is what it holds until something is assigned; recording
        // the declared type would let later expressions do arithmetic on Nil.
        declare(ctx, {name, Kind::Nil});
        return;
    }
    emit(std::string(chance(4) ? "Dim " : "Var ") + name + " As " + typeNames[int(kind) % 9] + " = " + value);
    // Recorded after the value was written. A value that mentions the same name therefore means
    // the outer variable.
    declare(ctx, {name, kind, cls});
}

void Generator::assignment(Context& ctx) {
    // Picks a kind first and then a variable of that kind, so the recorded kind stays true after
    // the assignment. With no such variable it declares one instead.
    Kind kind = concreteKind();
    auto v = variable(ctx, kind, true);
    if (!v) {
        declaration(ctx);
        return;
    }
    if (kind == Kind::Obj) {
        if (v->cls < 0 || ctx.inCtor) return printStatement(ctx);
        // A new object of the class already recorded, since reads of properties and methods rely
        // on that record.
        emit(v->name + " = " + newObject(ctx, v->cls, 1));
        return;
    }
    // Texts and arrays that grow are kept small, so loops cannot double them without end.
    if (kind == Kind::Str) {
        emit("If " + v->name + ".Length < 60 Then " + v->name + " = " + expr(ctx, Kind::Str, 2));
        return;
    }
    if (kind == Kind::Arr) {
        emit("If " + v->name + ".Count < 20 Then " + v->name + " = " + expr(ctx, Kind::Arr, 1));
        return;
    }
    if (kind == Kind::Int && chance(3)) {
        // Taking the remainder keeps the size below 1000003, so a sum repeated in a loop does not
        // creep up to an overflow.
        emit(v->name + " = (" + v->name + " + " + expr(ctx, Kind::Int, 1) + ") Mod 1000003");
        return;
    }
    emit(v->name + " = " + expr(ctx, kind, 2));
}

void Generator::ifStatement(Context& ctx) {
    emit("If " + expr(ctx, Kind::Bool, 2) + " Then");
    // Every branch is charged although at most one runs, so the count errs towards too much.
    body(ctx, int(pick(3)) + 1, 1, false);
    for (unsigned i = 0, n = pick(3); i < n; ++i) {
        // One time in three the test is a value of any kind, to try what counts as true.
        emit(chance(3) ? "ElseIf " + expr(ctx, Kind::Any, 1) + " Then" : "ElseIf " + expr(ctx, Kind::Bool, 2) + " Then");
        body(ctx, int(pick(3)) + 1, 1, false);
    }
    if (chance(2)) {
        emit("Else");
        // pick(3) may be 0, which leaves the Else empty.
        body(ctx, int(pick(3)), 1, false);
    }
    emit("End If");
}

void Generator::forLoop(Context& ctx) {
    // The loop variable sometimes has the name of an outer variable: inside the loop it hides that one.
    std::string name = fresh("i");
    // Assignable names only, so the counter of a surrounding While is not taken over by this loop.
    if (chance(4))
        if (auto v = variable(ctx, Kind::Int, true)) name = v->name;
    // The start runs from -1 to 2 and the end from one below the start to three above it. Start 1
    // and end 3 give 3 passes; an end one below the start gives none.
    int from = int(pick(4)) - 1, to = from + int(pick(5)) - 1;
    std::string step;
    long iterations = std::max(0, to - from + 1);
    switch (pick(5)) {
    // The pass count is left as it was for Step 1, which is more than Step 2 needs.
    case 0: step = " Step 2"; break;
    // The ends are swapped so that counting down covers the same numbers: 1 to 3 becomes 3 to 1,
    // with 3 passes. An empty range stays empty, since 1 to 0 becomes 0 to 1.
    case 1: step = " Step -1", std::swap(from, to), iterations = std::max(0, from - to + 1); break;
    case 2: if (chance(4)) step = " Step 0", iterations = 0; break;
    default: break;
    }
    std::string start = std::to_string(from), end = std::to_string(to);
    if (chance(6)) start = "\"" + start + "\"";   // a text that holds an integer is read as one
    // An end of 2 is written 2.9 and an end of -1 as -1.9; cut toward zero they are 2 and -1
    // again, so the pass count holds.
    if (chance(6)) end = std::to_string(to) + ".9"; // a double is cut toward zero
    emit("For " + name + " = " + start + " To " + end + step);
    Context loop = ctx;
    // The loop variable has a scope of its own between the surroundings and the body, so it hides
    // an outer namesake inside the loop and is forgotten after it.
    loop.scopes.emplace_back();
    loop.scopes.back().push_back({name, Kind::Int});
    ++loop.loops;
    body(loop, int(pick(4)) + 1, iterations, true);
    emit(chance(3) ? "Next " + name : (chance(2) ? "Next" : "End For"));
}

void Generator::forEachLoop(Context& ctx) {
    std::string item = fresh("e");
    Context loop = ctx;
    loop.scopes.emplace_back();
    ++loop.loops;
    auto arr = variable(ctx, Kind::Arr, true);
    const unsigned form = pick(4);
    // Without an assignable array this form falls to the other branch, where it iterates over an
    // array expression.
    if (form == 0 && arr) {
        // The array is changed while it is iterated: the loop goes over the items it had at the start.
        emit("For Each " + item + " In " + arr->name);
        loop.scopes.back().push_back({item, Kind::Any});
        Context inner = loop;
        // The generator keeps its arrays near 20 elements by the Count tests it writes, so 20
        // stands in as the number of passes.
        inner.mult *= 20;
        inner.scopes.emplace_back();
        ++indent;
        switch (pick(4)) {
        // The Count test stops the growth here, since each pass could otherwise add an element on
        // top of those from earlier runs.
        case 0: emit("If " + arr->name + ".Count < 20 Then " + arr->name + ".Append(" + item + ")"); break;
        case 1: emit(arr->name + ".Remove(0)"); break;
        case 2: emit("If " + arr->name + ".Count > 0 Then " + arr->name + "[0] = " + scalar(inner, 1)); break;
        default: emit(arr->name + " = " + expr(inner, Kind::Arr, 1)); break;
        }
        emit("Print(\"item\", " + item + ", " + arr->name + ".Count)");
        block(inner, int(pick(3)));
        --indent;
    } else {
        std::string collection;
        // Assumed passes for the cost: 20 for texts and arrays, 4 for dictionaries. The true
        // length is known only at run time.
        long count = 4;
        switch (form) {
        case 1: collection = expr(ctx, Kind::Str, 1), count = 20; break;
        case 2: collection = expr(ctx, Kind::Dict, 1), count = 4; break;
        default: collection = expr(ctx, Kind::Arr, 1), count = 20; break;
        }
        if (ctx.inTry && chance(6)) collection = expr(ctx, Kind::Int, 0); // Cannot iterate over Integer
        emit("For Each " + item + " In " + collection);
        // Passes over a text or dictionary give texts. Array elements may be of any kind, so the
        // item is recorded as Any and is then offered only where a value of any kind will do.
        loop.scopes.back().push_back({item, form == 1 || form == 2 ? Kind::Str : Kind::Any});
        body(loop, int(pick(3)) + 1, count, true);
    }
    emit(chance(2) ? "Next" : "End For");
}

// A For or For Each loop whose body declares Vars of its own: numbers worked on in the pass, a Var in a While
// and in an If inside it, now and then one hiding an outer name (read before its Var too: the outer one on
// the first pass, the last pass's after), the body's other statements around them, and calls and
// interpolations reading them.
void Generator::loopLocals(Context& ctx) {
    const std::string counter = fresh("i");
    // One to four passes, a literal number, so the cost of the loop is known.
    const int passes = int(pick(4)) + 1;
    std::string name = fresh("L");
    const auto outer = visible(ctx, Kind::Int);
    const bool hides = !outer.empty() && chance(3);
    if (hides) name = outer[pick(unsigned(outer.size()))].name;
    // A hidden name was chosen among integers and its new Var stays an integer, so doubles are for
    // fresh names.
    const bool isDouble = !hides && chance(2);
    // The end or the items may read the outer name the body's Var hides: they run before the body.
    const std::string last =
        hides && chance(2) ? "(" + name + " Mod " + std::to_string(passes + 1) + ")" : std::to_string(passes);
    if (chance(2)) {
        emit("For " + counter + " = 1 To " + last);
    } else {
        std::string items = "[";
        // The item list has `passes` entries, the first of them `last`, so reading the outer name
        // is tried in this form as well.
        for (int k = 0; k < passes; ++k)
            items += (k ? ", " : "") + (k == 0 ? last : std::string(any(kIntLiterals)));
        emit("For Each " + counter + " In " + items + "]");
    }
    Context loop = ctx;
    loop.scopes.emplace_back();
    // Recorded as not assignable, so statements written into the body leave the counter alone.
    loop.scopes.back().push_back({counter, Kind::Int, -1, false});
    ++loop.loops;
    loop.mult = ctx.mult * passes;
    loop.depth = ctx.depth + 1;
    ++indent;
    if (hides && chance(2)) emit("Print(\"before\", " + name + ")");
    // Written before the body's Var is recorded: a statement here that uses a hidden name means
    // whatever it holds at that point of the pass.
    if (chance(4)) block(loop, 1);
    // The Var without a value is printed before it is set, which shows whether a pass starts with
    // it unset or still holding what the pass before left.
    if (chance(5)) {
        emit("Var " + name + " As " + (isDouble ? "Double" : "Integer"));
        emit("Print(\"unset\", " + name + ")");
        emit(name + " = " + counter + (isDouble ? " * 0.5" : " * 3"));
    } else {
        const std::string scale = isDouble ? any(kDoubleLiterals) : any(kIntLiterals);
        emit("Var " + name + " As " + (isDouble ? "Double" : "Integer") + " = (" + counter + " * " + scale +
             ") + " + (isDouble ? "0.25" : "1"));
    }
    // Recorded only now, after its Var line, so that what follows may use it with this kind.
    loop.scopes.back().push_back({name, isDouble ? Kind::Dbl : Kind::Int});
    // Brings an expression into the integer and keeps it below 1000003 in size, as assignment()
    // does.
    if (!isDouble) emit(name + " = (" + name + " + " + expr(loop, Kind::Int, 1) + ") Mod 1000003");
    if (chance(2)) {
        const std::string times = fresh("w");
        const std::string inner = fresh("L");
        emit("Var " + times + " As Integer = 0");
        emit("While " + times + " < " + std::to_string(pick(3) + 1));
        ++indent;
        // The counter moves at the top of the body, and the limit is 1 to 3, so the inner loop
        // ends.
        emit(times + " = " + times + " + 1");
        // A Var inside the While, derived from the outer one and written back to it below; Mod 97
        // keeps the integer form small.
        emit("Var " + inner + " As " +
             (isDouble ? "Double = " + name + " * 1.5" : "Integer = (" + name + " * 7) Mod 97"));
        emit(name + " = " + inner + (isDouble ? " - 1.0" : " + " + times));
        --indent;
        emit("End While");
        // The While's Var read after it, where it holds what its last run wrote.
        if (chance(2)) emit("Print(\"inner\", " + inner + ")");
    }
    if (chance(3)) {
        // Elements and entries stored into Vars of the pass, read back whole.
        const std::string array = fresh("L");
        const std::string entries = fresh("L");
        emit("Var " + array + " As Array = [" + name + ", " + counter + "]");
        // The array has two elements, so position 0 or 1 exists, and the value keeps the kind of
        // the loop's Var.
        emit(array + "[" + std::to_string(pick(2)) +
             "] = " + expr(loop, isDouble ? Kind::Dbl : Kind::Int, 1));
        emit("Var " + entries + " As Dictionary = {\"k\": " + counter + "}");
        // "k" joined with a counter of 1 is "k1", a new entry beside "k"; the next line adds one
        // under the counter itself.
        emit(entries + "[\"k\" + " + counter + "] = " + array + "[0]");
        emit(entries + "[" + counter + "] = " + name);
        emit("Print(" + array + ", " + entries + ")");
    }
    if (chance(2)) {
        emit("If " + name + (isDouble ? " > 1.0" : " Mod 2 = 0") + " Then");
        ++indent;
        const std::string branch = fresh("L");
        emit("Var " + branch + " As " + (isDouble ? "Double" : "Integer") + " = " + name + " + " + counter);
        emit("Print(\"branch\", " + branch + ")");
        --indent;
        emit("End If");
    }
    if (chance(3)) block(loop, int(pick(2)) + 1);
    // Calls beside the Vars: a Function of the program given the Var, built-in members called on it and on
    // a text Var made from it, interpolations of expressions over them.
    const Kind kind = isDouble ? Kind::Dbl : Kind::Int;
    if (loop.functionLimit > 0 && chance(2)) {
        // Takes the first function whose first parameter and result both match the Var's kind and
        // that still fits the budget. At most one call is written.
        for (int k = 0; k < loop.functionLimit && k < int(functions.size()); ++k) {
            const Callable& f = functions[std::size_t(k)];
            if (f.params.empty() || f.params[0] != kind || f.result != kind || !affordable(loop, f.cost)) continue;
            spend(loop, f.cost);
            // The call is left open here; the two closing parentheses added below end the call and
            // the group around it.
            std::string call = f.name + "(" + name;
            for (std::size_t a = 1; a < f.params.size(); ++a)
                call += ", " + expr(loop, f.params[a], 1);
            // As an integer: L2 = (L2 + F0(L2, 5)) Mod 1000003. The division or remainder keeps
            // the value from running away over the passes.
            emit(name + " = " + (isDouble ? "(" + call + ")) / 3.0" : "(" + name + " + " + call + ")) Mod 1000003"));
            break;
        }
    }
    if (chance(2)) {
        const std::string shown = fresh("L");
        emit("Var " + shown + " As String = " + name + ".ToString()");
        emit("Print(" + shown + ".Length, " + shown + ".IndexOf(\"1\"), " + shown + ".PadLeft(" +
             std::to_string(pick(8)) + "))");
        emit("Print($\"{" + name + " + 1}|{" + shown + ".ToUppercase()}|{(" + name + " * 2).ToString().Length}\")");
    }
    emit(chance(2) ? "Print(\"local\", " + name + ")"
                   : "Print($\"local {" + name + "} of {" + counter + "}\")");
    --indent;
    emit("Next");
    // Printed outside the loop, where the name means the outer variable again; it shows whether
    // the body's Var left that one alone.
    if (hides) emit("Print(\"after\", " + name + ")");
}

void Generator::whileLoop(Context& ctx) {
    std::string counter = fresh("w");
    // Zero to three, so a While may not run at all.
    const int times = int(pick(4));
    emit("Var " + counter + " As Integer = 0");
    // Recorded in the surrounding scope, where its Var was emitted, so later statements can read
    // the final count. It is not assignable, because a statement that set it back could make the
    // loop endless.
    declare(ctx, {counter, Kind::Int, -1, false});
    Context loop = ctx;
    ++loop.loops;
    const unsigned form = pick(4);
    // Now and then the condition calls a Function whose Sub throws Break (its first argument 2) or Continue
    // (3): the signal leaves this loop for the pass of the loop around it, or fails where there is none.
    const auto condition = [&](const std::string& test) {
        // Passes(x, test) hands the test back unless x is 2 or 3. With the counter as x, Break is
        // thrown from the condition once the counter reaches 2.
        if (!ctx.recursion.empty() || !chance(5)) return test;
        return "Passes(" + (chance(2) ? counter : std::to_string(pick(4))) + ", " + test + ")";
    };
    // The counter moves first, so Continue cannot skip it.
    switch (form) {
    case 0: emit("While " + condition(counter + " < " + std::to_string(times))); break;
    case 1: emit("Do While " + condition(counter + " < " + std::to_string(times))); break;
    default: emit("Do"); break;
    }
    ++indent;
    emit(counter + " = " + counter + " + 1");
    --indent;
    // One pass more than the limit: the Do forms test at the bottom, so with a limit of 0 the body
    // still runs once.
    body(loop, int(pick(3)) + 1, times + 1, false);
    switch (form) {
    case 0: emit("End While"); break;
    case 1: emit("Loop"); break;
    // Until needs the opposite test of While: it stops when the counter has reached the limit.
    case 2: emit("Loop Until " + condition(counter + " >= " + std::to_string(times))); break;
    default: emit("Loop While " + condition(counter + " < " + std::to_string(times))); break;
    }
}

void Generator::selectCase(Context& ctx) {
    // Subjects are simple kinds; Int stands twice for weight.
    static const Kind subjects[] = {Kind::Int, Kind::Str, Kind::Dbl, Kind::Int, Kind::Bool, Kind::Nil};
    Kind kind = subjects[pick(6)];
    emit("Select Case " + expr(ctx, kind, 2));
    for (unsigned i = 0, n = pick(3) + 1; i < n; ++i) {
        std::string values;
        for (unsigned j = 0, m = pick(2) + 1; j < m; ++j) {
            if (j) values += ", ";
            // Booleans and Nil are not given an order test. For the others, about a third of the
            // values become one, such as Is < 5.
            if (kind != Kind::Bool && kind != Kind::Nil && chance(3)) {
                static const char* ops[] = {"<", "<=", ">", ">=", "=", "<>"};
                // A double subject is compared with an integer half of the time, to mix the two
                // number kinds.
                values += std::string("Is ") + any(ops) + " " + leaf(ctx, kind == Kind::Dbl && chance(2) ? Kind::Int : kind);
            } else if (chance(8)) {
                values += leaf(ctx, Kind::Any); // another kind: never equal, or a comparison that fails
            } else {
                values += leaf(ctx, kind);
            }
        }
        emit("Case " + values);
        body(ctx, int(pick(3)) + 1, 1, false);
    }
    if (chance(2)) {
        emit("Case Else");
        body(ctx, int(pick(2)) + 1, 1, false);
    }
    emit("End Select");
}

void Generator::tryStatement(Context& ctx) {
    emit("Try");
    Context attempt = ctx;
    // Marks the whole body: faults become likely, limit values are allowed and Throw is written
    // freely, as the Catch below receives the error.
    attempt.inTry = true;
    body(attempt, int(pick(4)) + 1, 1, false);
    std::string name = fresh("err");
    const bool named = !chance(4);
    emit(named ? "Catch " + name : "Catch");
    // Made from the outer Context, not from `attempt`: an error raised in the handler is not
    // caught by this Try, so faults there stay as rare as outside.
    Context handler = ctx;
    handler.scopes.emplace_back();
    // The error's name is visible in the handler alone and is treated as a text.
    if (named) handler.scopes.back().push_back({name, Kind::Str});
    ++indent;
    if (named) emit("Print(\"caught\", " + name + ")");
    --indent;
    body(handler, int(pick(2)), 1, true);
    if (chance(3)) {
        emit("Finally");
        ++indent;
        emit("Print(\"finally " + fresh("f") + "\")");
        --indent;
        // Finally is written with the outer Context too, so neither the error's name nor inTry
        // reaches it.
        body(ctx, int(pick(2)), 1, false);
    }
    emit("End Try");
}

void Generator::callStatement(Context& outer) {
    // Arguments of a call written as a statement: a "=" in them would be read as an assignment, so the
    // comparisons there use the other operators.
    Context ctx = outer;
    ctx.noEquals = true;
    std::vector<std::string> options;
    // Subs follow the same order rule as functions: Show2 may call Show0 and Show1.
    for (int i = 0; i < int(subs.size()) && i < ctx.subLimit; ++i)
        if (affordable(ctx, subs[i].cost)) options.push_back("s" + std::to_string(i));
    // A call that yields a value is preferred and its result is dropped, which tests that a
    // statement leaves nothing behind. Subs are used when no such call is available.
    if (auto call = callOf(ctx, concreteKind(), 1)) {
        emit(*call);
        return;
    }
    if (options.empty()) return printStatement(ctx);
    const Callable& s = subs[std::stoul(options[pick(unsigned(options.size()))].substr(1))];
    // `ctx` is a local copy, but spend() writes through the shared pointer, so the caller's count
    // moves as well.
    spend(ctx, s.cost);
    emit(s.name + arguments(ctx, s.params, 1));
}

void Generator::containerChange(Context& outer) {
    Context ctx = outer;
    // The calls below are statements, so their arguments must do without "=" as well.
    ctx.noEquals = true;
    // With an array and a dictionary in view, this decides between them; the array comes up again
    // at the end when there is no dictionary.
    if (auto arr = variable(ctx, Kind::Arr, true); arr && chance(2)) {
        switch (pick(9)) {
        case 0: emit("If " + arr->name + ".Count < 20 Then " + arr->name + ".Append(" + scalar(ctx, 1) + ")"); return;
        case 1:
            // Positions from -1 to 3, so some lie outside a short array.
            emit("If " + arr->name + ".Count < 20 Then " + arr->name + ".Insert(" + std::to_string(int(pick(5)) - 1) +
                 ", " + scalar(ctx, 1) + ")");
            return;
        case 2: emit("Print(\"pop\", " + arr->name + ".Pop())"); return;
        case 3: emit(arr->name + ".Sort()"); return;
        case 4: emit(arr->name + ".Reverse()"); return;
        case 5: emit(arr->name + "[" + std::to_string(pick(3)) + "] = " + scalar(ctx, 1)); return;
        // Positions from -1 to 2, with the same aim as in Insert.
        case 6: emit(arr->name + ".Remove(" + std::to_string(int(pick(4)) - 1) + ")"); return;
        case 7:
            emit("Print(" + arr->name + ".Slice(1, 3), " + arr->name + ".IndexOf(" + scalar(ctx, 1) + "), " +
                 arr->name + ".Contains(" + scalar(ctx, 1) + "), " + arr->name + ".Min, " + arr->name + ".Last)");
            return;
        default: emit("Print(" + arr->name + ".Count, " + arr->name + ".Sum, " + arr->name + ".Max)"); return;
        }
    }
    if (auto dict = variable(ctx, Kind::Dict, true)) {
        const std::string key = "k" + std::to_string(pick(4));
        switch (pick(5)) {
        case 0:
            // A key of another kind is stored under its text.
            emit(dict->name + "[" + (chance(3) ? std::to_string(pick(3)) : "\"" + key + "\"") + "] = " + scalar(ctx, 1));
            return;
        case 1: emit(dict->name + "." + key + " = " + scalar(ctx, 1)); return;
        case 2: emit(dict->name + ".Remove(\"" + key + "\")"); return;
        case 3: emit("Print(" + dict->name + ".Keys, " + dict->name + "[\"" + key + "\"])"); return;
        default: emit("Print(" + dict->name + ")"); return;
        }
    }
    if (auto arr = variable(ctx, Kind::Arr, true)) {
        // An array inside an array: the change is written back level by level.
        emit("If " + arr->name + ".Count < 20 Then " + arr->name + ".Append([1, [2, 3]])");
        // With the array holding [7], the append gives [7, [1, [2, 3]]]; Count - 1 is 1, [1] is
        // the inner pair and [0] its first element, so the 2 is overwritten.
        emit(arr->name + "[" + arr->name + ".Count - 1][1][0] = " + expr(ctx, Kind::Int, 1));
        emit("Print(" + arr->name + ")");
        return;
    }
    printStatement(ctx);
}

void Generator::objectChange(Context& ctx) {
    // Inside a method the object changes itself through Me or Self; elsewhere an object in a
    // variable is used, and a print is written when there is none.
    if (ctx.cls >= 0 && !classes[ctx.cls].props.empty()) {
        auto& [name, kind] = classes[ctx.cls].props[pick(unsigned(classes[ctx.cls].props.size()))];
        if (kind == Kind::Arr) // no write-back through a property
            emit("If Me." + name + ".Count < 20 Then Me." + name + ".Append(1)");
        else if (kind == Kind::Str) emit("If Me." + name + ".Length < 40 Then Me." + name + " = " + expr(ctx, kind, 1));
        else if ((kind == Kind::Int || kind == Kind::Dbl) && chance(3)) {
            // A sum stored back into the property, with a literal or a variable of its kind.
            const auto other = variable(ctx, kind);
            // The addend has the property's kind, or is a small integer when no variable fits.
            emit("Me." + name + " = Me." + name + " + " + (other ? other->name : std::to_string(pick(5))));
        } else emit(std::string(chance(2) ? "Me." : "Self.") + name + " = " + expr(ctx, kind, 1));
        return;
    }
    auto v = variable(ctx, Kind::Obj);
    if (!v || v->cls < 0) return printStatement(ctx);
    const ClassInfo& c = classes[v->cls];
    if (c.props.empty()) return printStatement(ctx);
    auto& [name, kind] = c.props[pick(unsigned(c.props.size()))];
    switch (pick(6)) {
    case 0: emit("Print(" + v->name + ", " + v->name + "." + name + ")"); return;
    case 1: emit(v->name + "[\"" + name + "\"] = " + expr(ctx, kind, 1)); return; // exact key, no setter
    // The second key is the first letter alone, "p" for "p0", which is no property the generator
    // declares.
    case 2: emit("Print(" + v->name + "[\"" + name + "\"], " + v->name + "[\"" + name.substr(0, 1) + "\"])"); return;
    case 3: emit(v->name + ".extra = " + scalar(ctx, 1)); return; // a new property
    case 4:
        // Appending applies to arrays; other kinds go on to the plain assignment below.
        if (kind == Kind::Arr) {
            const std::string property = v->name + "." + name;
            emit("If " + property + ".Count < 20 Then Print(" + property + ".Append(5), " + property + ")");
            return;
        }
        [[fallthrough]];
    default:
        if (kind == Kind::Str) emit("If " + v->name + "." + name + ".Length < 40 Then " + v->name + "." + name + " = " + expr(ctx, kind, 1));
        else emit(v->name + "." + name + " = " + expr(ctx, kind, 1));
        return;
    }
}

void Generator::numberProbe(Context& ctx) {
    static const char* ops[] = {" + ", " - ", " * ", " / ", " \\ ", " Mod ", " ^ ", " = ", " <> ", " < ", " >= "};
    auto operand = [&]() -> std::string {
        switch (pick(6)) {
        // The global `big` is named directly, because it is deliberately not recorded in any
        // scope.
        case 5: return "big";
        case 0: return any(kEdgeIntegers);
        case 1: return any(kEdgeDoubles);
        case 2: return any(kIntLiterals);
        case 3: return any(kDoubleLiterals);
        default: return expr(ctx, chance(2) ? Kind::Int : Kind::Dbl, 1);
        }
    };
    Context probe = ctx;
    probe.inTry = true;
    caughtStart();
    // Both operands are fixed as text here and may be written several times below, so one line
    // shows the same operand under several operations.
    const std::string a = operand(), b = operand();
    if (chance(8)) {
        // A counter that would step past the largest or smallest integer.
        const std::string counter = fresh("q");
        // Up from ...805 there are three passes, or two with Step 2 (...805 and ...807); the
        // following step would leave the 64-bit range. Downwards the loop has two passes and ends
        // on the smallest integer.
        if (chance(2)) emit("For " + counter + " = 9223372036854775805 To 9223372036854775807" + (chance(2) ? " Step 2" : ""));
        else emit("For " + counter + " = (-9223372036854775807) To (-9223372036854775807 - 1) Step -1");
        ++indent;
        emit("Print(\"q\", " + counter + ")");
        --indent;
        emit("Next");
        caughtEnd();
        return;
    }
    switch (pick(5)) {
    case 0: emit("Print(\"n\", " + a + any(ops) + b + ")"); break;
    case 1: emit("Print(\"n\", (" + a + any(ops) + b + ")" + any(ops) + operand() + ")"); break;
    case 2: emit("Print(\"n\", (" + a + ").ToString(), (" + b + ").ToInteger(), -" + a + ")"); break;
    // The last part compares an operand after adding 0.0, so an integer is converted to a double
    // before it meets the second one.
    case 3: emit("Print(\"n\", [" + a + ", " + b + "].Sum, [" + a + ", " + b + "].Min, (" + a + " + 0.0) = " + b + ")"); break;
    default: emit("Print(\"n\", (" + a + ").ToDouble(), (" + a + " + 1) - 1, " + a + " * 2)"); break;
    }
    caughtEnd();
}

void Generator::textProbe(Context& ctx) {
    static const char* ops[] = {" + ", " < ", " = ", " <> ", " > ", " >= "};
    Context probe = ctx;
    probe.inTry = true;
    caughtStart();
    // `b` is any simple value one time in three, so texts are also joined and compared with other
    // kinds.
    const std::string a = expr(probe, Kind::Str, 1), b = chance(3) ? scalar(probe, 1) : expr(probe, Kind::Str, 1);
    switch (pick(4)) {
    case 0: emit("Print(\"t\", " + a + any(ops) + b + ")"); break;
    case 1: emit("Print(\"t\", " + a + ".Length, " + a + ".ToUppercase(), " + a + ".Split(\"a\"), " + a + ".IsNumeric)"); break;
    // On an empty text the positions 0 and Length - 1, here -1, do not exist; the Try around the
    // line takes the error.
    case 2: emit("Print(\"t\", " + a + "[0], " + a + "[" + a + ".Length - 1], " + a + "[" + std::to_string(pick(6)) + "])"); break;
    default: emit("Print(\"t\", (" + a + " + " + b + ").Length, " + b + " + " + a + ")"); break;
    }
    caughtEnd();
}

void Generator::leaveStatement(Context& ctx) {
    // Every leave has a condition, so the statements after it have a chance to run. The condition
    // is written even when the method ends in a print, and its choices are used up all the same.
    const std::string when = "If " + expr(ctx, Kind::Bool, 1) + " Then ";
    if (ctx.loops > 0) {
        static const char* leave[] = {"Break", "Continue", "Exit For", "Exit Do", "Exit While", "Exit"};
        // The form is not matched to the loop around it, so Exit Do may stand in a For and the
        // program shows what that does.
        emit(when + any(leave));
        return;
    }
    // `loops` starts at 0 for each callable, so this branch is reached outside the function's own
    // loops. Recursive functions are kept out of it.
    if (ctx.inFunction && ctx.recursion.empty()) {
        // Break and Continue in a function leave the loop of its caller (or fail outside every loop).
        if (chance(6)) {
            emit(when + (chance(2) ? "Break" : "Continue"));
            return;
        }
        emit(when + (chance(2) ? "Exit Function" : "Return"));
        return;
    }
    if (ctx.cls >= 0 && ctx.method >= 0) {
        emit(when + "Return");
        return;
    }
    printStatement(ctx);
}

// A text built by sums in a loop, held by a variable, an element, a dictionary's entry or Me's property, with
// terms of every kind: the bytecode extends such a text in place where its holder keeps it.
void Generator::textGrowth(Context& ctx) {
    // Now and then a large text that is not all ASCII, where no loop multiplies its cost.
    if (largeTexts && ctx.topLevel && !ctx.inFunction && ctx.mult == 1 && grownProbes == 0 && chance(3)) {
        ++grownProbes;
        return grownTextProbe(ctx);
    }
    Context probe = ctx;
    probe.inTry = true;
    caughtStart();
    // One time in six the start is of any kind, so that the first sum may have to turn a number or
    // container into a text or fail.
    const std::string start = expr(probe, chance(6) ? Kind::Any : Kind::Str, 1);
    const std::string counter = fresh("g");
    bool named = false;
    const std::string target = growthTarget(ctx, start, counter, named);
    const int passes = int(pick(3)) + 1;
    emit("For " + counter + " = 1 To " + std::to_string(passes));
    Context loop = probe;
    loop.scopes.emplace_back();
    // The counter has to be the first name of the innermost scope: textTerm() takes it from
    // exactly there.
    loop.scopes.back().push_back({counter, Kind::Int});
    loop.mult = ctx.mult * passes;
    ++indent;
    std::vector<std::string> terms;
    for (unsigned k = 0, n = pick(3) + 1; k < n; ++k)
        terms.push_back(textTerm(loop));
    // The whole text is rebuilt from itself and the terms in one assignment, which is the shape
    // that can be extended in place.
    emit(target + " = " + growthSum(target, named, terms));
    --indent;
    emit("Next");
    emit("Print(\"g\", " + target + ")");
    caughtEnd();
}

// Where a grown text is kept: a variable (`named` set), an element or a dictionary's entry by a literal
// key or one computed from the loop's counter, a property of an object in a variable or of Me. The place
// is declared (holding `start`) where it is new.
std::string Generator::growthTarget(Context& ctx, const std::string& start, const std::string& counter,
                                    bool& named) {
    std::string target;
    switch (pick(6)) {
    case 1: {
        const std::string array = fresh("ta");
        emit("Var " + array + " As Array = [" + start + ", 1]");
        // Position 1 holds the number 1, so one time in four the sum begins with an integer rather
        // than the text.
        target = array + (chance(4) ? "[1]" : "[0]");
        break;
    }
    case 2: {
        const std::string dictionary = fresh("td");
        emit("Var " + dictionary + " As Dictionary = {\"k\": " + start + "}");
        // "z" is not among the keys, so this form starts from an absent entry.
        target = dictionary + (chance(4) ? "[\"z\"]" : "[\"k\"]");
        break;
    }
    case 4: {
        // A key computed from the counter, written alike on both sides (sometimes past the end).
        if (chance(2)) {
            const std::string array = fresh("ta");
            emit("Var " + array + " As Array = [" + start + ", 1, " + start + "]");
            static const char* keys[] = {" Mod 2]", " Mod 3]", " - 1]", " * 2 - 2]"};
            // For counters 1 to 3, "- 1" gives positions 0, 1 and 2, while "* 2 - 2" gives 0, 2
            // and 4, the last past the end of the three elements.
            target = array + "[" + (chance(3) ? "(" + counter + " + 1)" : counter) + keys[pick(4)];
        } else {
            const std::string dictionary = fresh("td");
            emit("Var " + dictionary + " As Dictionary = {\"k0\": " + start + ", \"k1\": 2}");
            // Counters 1, 2 and 3 give k1, k0, k1 with Mod, and k0, k1, k1 with the integer
            // division. The second entry starts as a number.
            target = dictionary + "[\"k\" + (" + counter + (chance(2) ? " Mod 2)]" : " \\ 2)]");
        }
        break;
    }
    case 5:
        // A property of an object a variable holds.
        if (auto object = variable(ctx, Kind::Obj); object && object->cls >= 0) {
            for (const auto& [name, kind] : classes[object->cls].props)
                if (kind == Kind::Str) target = object->name + "." + name;
            if (!target.empty()) break;
        }
        [[fallthrough]];
    case 3:
        if (ctx.cls >= 0 && ctx.method >= 0) {
            for (const auto& [name, kind] : classes[ctx.cls].props)
                if (kind == Kind::Str) target = "Me." + name;
            if (!target.empty()) break;
        }
        [[fallthrough]];
    default:
        target = fresh("tg");
        emit("Var " + target + " As String = " + start);
        // The other forms of sum are limited to a plain variable, so this is the single place that
        // sets the flag.
        named = true;
        break;
    }
    return target;
}

// The text `target` followed by the terms: as a sum that begins with it, and for a variable also as a sum
// that begins with an empty text or an interpolation that begins with it (each extends it in place).
std::string Generator::growthSum(const std::string& target, bool named,
                                 const std::vector<std::string>& terms) {
    const unsigned form = named ? pick(3) : 0;
    // With target tg5 and the terms 1 and "a", the forms are tg5 + 1 + "a", "" + tg5 + 1 + "a",
    // and $"{tg5}{1}{"a"}".
    std::string sum = form == 0 ? target : form == 1 ? "\"\" + " + target : "$\"{" + target + "}";
    for (const std::string& term : terms)
        sum += form == 2 ? "{" + term + "}" : " + " + term;
    return form == 2 ? sum + "\"" : sum;
}

// A text that is not all ASCII made large (past the size where its storage is grown apart and remapped)
// by appends in place, in any of the places and sums textGrowth writes, then read by every member of
// texts, the first of them chosen at random: the first read after the appends meets the text where it
// grew.
void Generator::grownTextProbe(Context& ctx) {
    // Characters of many bytes each, so that reading the text by character stays quick: an emoji with a
    // skin tone, a family joined by ZWJs, a letter under three accents, an umlaut and a letter, Hangul.
    static const char* pieces[] = {
        "\"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\"", "\"\\u0041\\u0301\\u0302\\u0303\"",
        "\"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\"", "\"\303\244bcdefgh\"",
        "\"\xED\x95\x9C\xEA\xB8\x80\""};
    // Bytes a piece takes, for some 70 KB to begin with.
    static const int bytes[] = {8, 7, 18, 9, 6};
    const unsigned which = pick(5);
    const std::string piece = pieces[which];
    Context probe = ctx;
    probe.inTry = true;
    caughtStart();
    const std::string counter = fresh("g");
    bool named = false;
    // Some 70 KB to begin with, and as much again appended: the appends pass the text's first room, which
    // is then grown where it lies.
    const std::string target =
        growthTarget(ctx, piece + ".Repeat(" + std::to_string(70000 / bytes[which]) + ")", counter, named);
    // 150, 200 or 250 passes of about 480 bytes. With the 8-byte piece the text starts as 8750
    // copies, 70000 bytes, and 150 passes of 60 copies add 72000.
    const int passes = 150 + int(pick(3)) * 50;
    emit("For " + counter + " = 1 To " + std::to_string(passes));
    Context loop = probe;
    loop.scopes.emplace_back();
    loop.scopes.back().push_back({counter, Kind::Int});
    ++indent;
    // The first term is the large one and uses the same piece as the start; the optional ones mix
    // in a number or a short literal.
    std::vector<std::string> terms = {piece + ".Repeat(" + std::to_string(480 / bytes[which]) + ")"};
    if (chance(2)) terms.push_back(counter);
    if (chance(2)) terms.push_back(textLiteral());
    emit(target + " = " + growthSum(target, named, terms));
    --indent;
    emit("Next");
    const std::string t = target;
    const std::vector<std::string> reads = {t + ".Length",
                                            t + ".EndsWith(" + piece + ")",
                                            t + ".StartsWith(" + piece + ")",
                                            t + ".Contains(" + piece + " + " + piece + ")",
                                            t + ".IndexOf(\"b\")",
                                            t + ".Right(3)",
                                            t + ".Left(3)",
                                            t + ".SubString(5, 4)",
                                            t + "[7]",
                                            t + "[" + t + ".Length - 1]",
                                            t + ".ToUppercase().Right(2)",
                                            t + ".ToLowercase().Left(2)",
                                            t + ".Trim().Length",
                                            t + ".TrimStart().Length",
                                            t + ".TrimEnd().Length",
                                            t + ".Replace(\"b\", \"-\").Length",
                                            t + ".Split(\",\").Count",
                                            t + ".Split(\"\").Count",
                                            t + ".PadLeft(10).Length",
                                            t + ".PadRight(10, \"*\").Length",
                                            t + ".Reverse().Left(3)",
                                            t + ".Repeat(2).Length",
                                            t + ".IsEmpty",
                                            t + ".IsBlank",
                                            t + ".IsNumeric",
                                            t + ".Chars.Count",
                                            t + ".Lines.Count",
                                            t + ".Words.Count",
                                            t + ".ToString().Length",
                                            t + ".ToInteger()",
                                            t + ".ToDouble()",
                                            "(" + t + " = " + t + ")",
                                            "(" + t + " < " + piece + ")",
                                            "(" + t + " + " + piece + ").Length",
                                            "($\"<{" + t + "}>\").Length"};
    // Reads go round the list once from a random start: of 35 reads, a start at 33 gives 33, 34,
    // 0, 1 and so on. They share one Try, so the start also decides which of them come before a
    // read that fails.
    const std::size_t first = pick(unsigned(reads.size()));
    for (std::size_t k = 0; k < reads.size(); ++k)
        emit("Print(\"G\", " + reads[(first + k) % reads.size()] + ")");
    const std::string each = fresh("c"), count = fresh("n");
    emit("Var " + count + " As Integer = 0");
    // Walks the text character by character and prints the count, which can be held against
    // Length.
    emit("For Each " + each + " In " + t);
    emit("  " + count + " = " + count + " + 1");
    emit("Next");
    emit("Print(\"G\", " + count + ")");
    caughtEnd();
}

// A term of a text sum: a literal, an interpolation, a number, a variable of any kind, any expression.
std::string Generator::textTerm(Context& ctx) {
    switch (pick(6)) {
    case 0: return textLiteral();
    case 1: return "$\"<{" + printable(ctx, 1) + "}>\"";
    // The loop's counter, which the callers put at the front of the innermost scope. A Context
    // with an empty innermost scope must not be passed in.
    case 2: return ctx.scopes.back().front().name;
    case 3:
        if (auto v = variable(ctx, Kind::Any)) return v->name;
        return textLiteral();
    default: return expr(ctx, concreteKind(), 1);
    }
}

// A function value called: the arity it has decides whether the call works.
void Generator::callValueProbe(Context& ctx) {
    auto fn = variable(ctx, Kind::Fn);
    // Kept to the main program: `action` is the one name recorded as a function, and program()
    // declares it after the callables have been written.
    if (!fn || !ctx.topLevel) return printStatement(ctx);
    if (auto object = variable(ctx, Kind::Obj); object && object->cls >= 0 && chance(2)) {
        // A method taken out of its object runs in the caller's scope, where Me is not bound.
        const auto& owned = classes[object->cls].methods;
        if (!owned.empty()) {
            const Callable& m = methods[owned[pick(unsigned(owned.size()))]];
            // The method's worst cost is charged, as callOf does, though the call may fail early.
            if (!affordable(ctx, m.cost)) return printStatement(ctx);
            spend(ctx, m.cost);
            const std::string name = fresh("method");
            emit("Var " + name + " As Object = " + object->name + "." + m.name);
            Context probe = ctx;
            probe.inTry = true;
            caughtStart();
            emit("Print(\"method\", " + name + arguments(probe, m.params, 1) + ")");
            caughtEnd();
            return;
        }
    }
    long worst = 0;
    // The variable does not record which function it holds, so the dearest one is charged.
    for (const Callable& f : functions) worst = std::max(worst, f.cost);
    if (!affordable(ctx, worst)) return printStatement(ctx);
    spend(ctx, worst);
    Context probe = ctx;
    probe.inTry = true;
    caughtStart();
    std::string args;
    // Zero to two arguments, the same range parameters() is asked for, so the number fits now and
    // then.
    for (unsigned i = 0, n = pick(3); i < n; ++i) args += (i ? ", " : "") + expr(probe, Kind::Int, 1);
    emit("Print(\"call\", " + fn->name + "(" + args + "))");
    caughtEnd();
}

// Elements of arrays, texts and dictionaries read by position or key, and dictionary keys read as members.
void Generator::elementProbe(Context& ctx) {
    Context probe = ctx;
    probe.inTry = true;
    // Both are written whichever is printed, so the choices used here do not depend on the form
    // picked below.
    const std::string arr = expr(probe, Kind::Arr, 1), dict = expr(probe, Kind::Dict, 0);
    caughtStart();
    switch (pick(3)) {
    case 0: emit("Print(\"e\", " + arr + "[0], " + arr + "[" + arr + ".Count - 1])"); break;
    case 1: emit("Print(\"e\", " + dict + "[\"k1\"], " + dict + ".k1, " + dict + ".Count)"); break;
    // Positions from -1 to 3 go past both ends of the shorter arrays.
    default: emit("Print(\"e\", " + arr + "[" + std::to_string(int(pick(5)) - 1) + "], " + arr + ".Slice(1, 2))"); break;
    }
    caughtEnd();
}

// ---------------------------------------------------------------------------------------------------------
// Declarations

std::vector<std::pair<std::string, Kind>> Generator::parameters(std::size_t count, std::vector<Kind>& kinds) {
    // No objects, dictionaries or functions among the parameters, so arguments can be built from
    // literals alone. Names are a0, a1 and so on; the kinds are appended to `kinds` in the same
    // order, and it should come in empty.
    static const Kind pool[] = {Kind::Int, Kind::Str, Kind::Dbl, Kind::Arr, Kind::Int, Kind::Bool};
    std::vector<std::pair<std::string, Kind>> out;
    for (std::size_t i = 0; i < count; ++i) {
        Kind k = pool[pick(6)];
        kinds.push_back(k);
        out.push_back({"a" + std::to_string(i), k});
    }
    return out;
}

Context Generator::callableContext(const Context& top, std::vector<std::pair<std::string, Kind>> params, long* cost,
                                   long budget) {
    // A fresh Context rather than a copy: loops, class and limits start at their defaults and the
    // caller sets those it needs. The globals taken over are the ones recorded so far, so `thing`
    // and `action`, which get their values later, are not used inside callables.
    Context ctx;
    ctx.scopes.push_back(top.scopes.front()); // the globals; never the caller's scope
    ctx.scopes.emplace_back();
    for (auto& [name, kind] : params) ctx.scopes.back().push_back({name, kind});
    ctx.cost = cost;
    ctx.budget = budget;
    ctx.inFunction = true;
    ctx.topLevel = false;
    // A callable's body counts as one level already, so it nests one level less deeply than the
    // main program.
    ctx.depth = 1;
    return ctx;
}

static const char* typeWord(Kind k) {
    switch (k) {
    case Kind::Int: return "Integer";
    case Kind::Dbl: return "Double";
    case Kind::Str: return "String";
    case Kind::Bool: return "Boolean";
    case Kind::Arr: return "Array";
    default: return "Object";
    }
}

void Generator::declareFunction(Context& top, std::size_t index) {
    static const Kind results[] = {Kind::Int, Kind::Str, Kind::Dbl, Kind::Bool, Kind::Arr, Kind::Int, Kind::Str};
    Callable f;
    f.name = "F" + std::to_string(index);
    auto params = parameters(pick(3), f.params);
    f.result = results[pick(7)];
    std::string header = "Function " + f.name + "(";
    for (std::size_t i = 0; i < params.size(); ++i)
        header += (i ? ", " : "") + params[i].first + (chance(2) ? std::string(" As ") + typeWord(params[i].second) : "");
    header += ")";
    if (chance(2)) header += std::string(" As ") + typeWord(f.result);
    emit(header);
    long cost = 0;
    // F0 gets 40, F3 gets 160: later functions may call the earlier ones and need the room.
    Context ctx = callableContext(top, params, &cost, 40 * long(index + 1));
    // The function is not in `functions` yet and its limit excludes its own index, so it cannot
    // call itself.
    ctx.functionLimit = int(index);
    ++indent;
    if (chance(4)) {
        // A function declared inside another is bound in its scope but sees only its own names and the
        // globals: the enclosing parameters are undefined there.
        const std::string inner = "Inner" + std::to_string(index);
        emit("Function " + inner + "(x)");
        ++indent;
        emit("Return (x + " + (params.empty() || chance(2) ? std::string("total") : params[0].first) + ")");
        --indent;
        emit("End Function");
        caughtStart();
        // Called inside a Try, so the undefined name is printed as an error and the rest of the
        // function still runs.
        emit("Print(\"inner\", " + inner + "(" + any(kIntLiterals) + "))");
        caughtEnd();
    }
    block(ctx, int(pick(4)) + 1);
    emit("Return " + expr(ctx, f.result, 2));
    --indent;
    emit("End Function");
    // Read after the Return was written, since its expression may have added calls. The extra 2
    // allows for lines that are emitted without being counted.
    f.cost = cost + 2;
    functions.push_back(f);
}

void Generator::declareRecursive(Context& top) {
    // Depth from a literal at every call, down by one at each level: always ends.
    const std::string name = "Walk" + std::to_string(recursive.size());
    // Two calls a level (a tree of calls) a few levels deep, or one call a level a few hundred deep.
    const bool branching = chance(2);
    // The branching form is kept shallow because its calls double at each level.
    const int limit = branching ? 6 : 300;
    emit("Function " + name + "(n, acc)");
    long cost = 0;
    // A small budget, as every statement here is repeated for each call of the recursion.
    Context ctx = callableContext(top, {{"n", Kind::Int}, {"acc", Kind::Int}}, &cost, 12);
    // The first parameter is `n`. An assignment to it in the body could raise it again and the
    // recursion would not end.
    ctx.scopes.back()[0].assignable = false;
    ctx.functionLimit = int(functions.size());
    // A set name keeps callOf from choosing recursive functions here, and keeps Return, Break and
    // Continue from being written outside the body's own loops.
    ctx.recursion = name;
    ++indent;
    emit("If n <= 0 Then");
    ++indent;
    emit("Return acc");
    --indent;
    emit("End If");
    block(ctx, int(pick(3)));
    // Both calls go down, by one and by two, and the base case takes everything at or below zero,
    // so n - 2 may step past 0.
    if (branching) emit("Return " + name + "(n - 1, (acc * 3 + n) Mod 1000) + " + name + "(n - 2, acc)");
    else emit("Return " + name + "(n - 1, acc + n)");
    --indent;
    emit("End Function");
    recursive.push_back({name, limit});
    // Six levels of two calls make at most 127 calls, charged as 128; the linear form makes 301. A
    // body that counted 3 thus costs 7 * 128 = 896 or 7 * 301 = 2107.
    recursiveCost = std::max(recursiveCost, (cost + 4) * (branching ? (1L << (limit + 1)) : long(limit + 1)));
}

void Generator::declareSub(Context& top) {
    Callable s;
    s.name = "Show" + std::to_string(subs.size());
    s.isSub = true;
    auto params = parameters(pick(3), s.params);
    std::string header = "Sub " + s.name + "(";
    for (std::size_t i = 0; i < params.size(); ++i) header += (i ? ", " : "") + params[i].first;
    emit(header + ")");
    long cost = 0;
    Context ctx = callableContext(top, params, &cost, 60);
    ctx.functionLimit = int(functions.size());
    // The subs so far, so this one is not among those it may call.
    ctx.subLimit = int(subs.size());
    ++indent;
    // The sub shows its name first, so the output tells which call ran and with what first
    // argument.
    emit("Print(\"" + s.name + "\"" + (params.empty() ? std::string() : ", " + params[0].first) + ")");
    block(ctx, int(pick(3)));
    --indent;
    emit("End Sub");
    s.cost = cost + 2;
    subs.push_back(s);
}

void Generator::declareClass(Context& top) {
    static const Kind propKinds[] = {Kind::Int, Kind::Str, Kind::Arr, Kind::Dbl, Kind::Bool};
    ClassInfo c;
    c.name = std::string(1, char('A' + classes.size())) + "Thing";
    if (!classes.empty() && !chance(3)) {
        c.parent = int(pick(unsigned(classes.size())));
        const ClassInfo& p = classes[c.parent];
        // Copies of the parent's lists; what is added below does not touch the parent.
        c.props = p.props;
        c.methods = p.methods;
        c.depth = p.depth + 1;
        c.ctorParams = p.ctorParams;
    }
    const int own = int(classes.size());
    emit("Class " + c.name + (c.parent >= 0 ? " Inherits " + classes[c.parent].name : ""));
    ++indent;
    // A class without a parent gets at least one property. A child may add none.
    for (unsigned i = 0, n = pick(3) + (c.parent >= 0 ? 0 : 1); i < n; ++i) {
        // Numbered on from the inherited ones: a parent with p0 and p1 is followed by p2, so a
        // child does not redeclare a name.
        const std::string name = "p" + std::to_string(c.props.size());
        Kind kind = propKinds[pick(5)];
        Context ctx = top;
        // Set for the initialisers as well as for constructors, so that no object is made while
        // another is being made.
        ctx.inCtor = true;
        emit("Var " + name + " As " + typeWord(kind) + " = " + leaf(ctx, kind));
        c.props.push_back({name, kind});
    }
    // From here `classes[own]` is the entry to change and read; `c` remains as it was and serves
    // for the name, the parent and the depth.
    classes.push_back(c); // visible to its own methods
    // A constructor only sets properties: it never calls anything that could make another object.
    if (c.parent < 0 || chance(2)) {
        std::vector<Kind> kinds;
        auto params = parameters(pick(3), kinds);
        classes[own].ctorParams = kinds;
        classes[own].hasCtor = true;
        std::string header = std::string("Sub ") + (chance(3) ? c.name : "Constructor") + "(";
        for (std::size_t i = 0; i < params.size(); ++i) header += (i ? ", " : "") + params[i].first;
        emit(header + ")");
        ++indent;
        if (c.parent >= 0 && classes[c.parent].hasCtor && chance(2)) {
            // Runs on a copy: what it sets never reaches this object.
            std::string args;
            // The parent's parameters are filled with this constructor's own in order, and with
            // Nil where it has fewer.
            for (std::size_t i = 0; i < classes[c.parent].ctorParams.size(); ++i)
                args += (i ? ", " : "") + std::string(i < params.size() ? params[i].first : "Nil");
            emit("Super.Constructor(" + args + ")");
        }
        // The first parameters go to the first properties, and only where the kinds agree, so the
        // recorded kinds stay true.
        for (std::size_t i = 0; i < params.size() && i < classes[own].props.size(); ++i)
            if (classes[own].props[i].second == params[i].second)
                emit("Me." + classes[own].props[i].first + " = " + params[i].first);
        if (chance(2)) emit("Print(\"new " + c.name + "\")");
        --indent;
        emit("End Sub");
    } else {
        classes[own].hasCtor = false;
        // The parent's parameters were copied in above. Clearing them makes newObject() pass
        // nothing to a class that declares no constructor.
        classes[own].ctorParams.clear();
    }
    // Methods: new ones get the next index; an override keeps the index and signature of what it hides.
    std::vector<int> ownMethods;
    for (unsigned i = 0, n = pick(3) + 1; i < n; ++i) {
        int index;
        const bool override = c.parent >= 0 && !classes[own].methods.empty() && chance(2);
        if (override) {
            index = classes[own].methods[pick(unsigned(classes[own].methods.size()))];
            // One class must not declare a method twice, so a repeated override is dropped and the
            // class ends with fewer methods.
            if (std::find(ownMethods.begin(), ownMethods.end(), index) != ownMethods.end()) continue;
        } else {
            // Method numbers run through all classes, so two classes share an index only by
            // inheritance, and the name M with its index is unique.
            index = int(methods.size());
            Callable m;
            m.name = "M" + std::to_string(index);
            auto params = parameters(pick(3), m.params);
            static const Kind results[] = {Kind::Int, Kind::Str, Kind::Nil, Kind::Dbl, Kind::Bool};
            m.result = results[pick(5)];
            // Callers are charged as if the class were at depth 3. At most three classes are
            // written, so real depths are 0 to 2 and the figure covers whichever override runs.
            m.cost = methodBudget(index, 3);
            methods.push_back(m);
        }
        // An override takes this stored signature, so a call written for the parent's method fits
        // the child's too. The reference stays valid, since nothing below adds to `methods`.
        Callable& m = methods[index];
        std::vector<std::pair<std::string, Kind>> params;
        for (std::size_t k = 0; k < m.params.size(); ++k) params.push_back({"a" + std::to_string(k), m.params[k]});
        const bool isSub = m.result == Kind::Nil;
        std::string header = std::string(isSub ? "Sub " : "Function ") + m.name + "(";
        for (std::size_t k = 0; k < params.size(); ++k) header += (k ? ", " : "") + params[k].first;
        emit(header + ")");
        long cost = 0;
        // Each level of class may call the method it hides through Super; the budget leaves room for that.
        Context ctx = callableContext(top, params, &cost, methodBudget(index, c.depth));
        // Cleared, so that leaveStatement() goes to its branch for methods and Throw is written
        // only inside a Try.
        ctx.inFunction = false;
        ctx.cls = own;
        ctx.method = index;
        ctx.functionLimit = int(functions.size());
        // Lower indexes only, on this object and on others; with overrides sharing an index, no
        // chain of calls can return to this method that way.
        ctx.methodLimit = index;
        ++indent;
        // Overrides with a result go through Super every time and keep it in `base`; those without
        // do so half of the time.
        if (override && (chance(2) || !isSub)) {
            std::string args;
            for (std::size_t k = 0; k < params.size(); ++k) args += (k ? ", " : "") + params[k].first;
            // The hidden method's budget is charged in advance. For index 1 in a class at depth 1
            // that is 120 out of 240, which leaves the same 120 for the statements of its own.
            cost += methodBudget(index, c.depth - 1);
            if (isSub) emit("Super." + m.name + "(" + args + ")");
            else emit("Var base As " + std::string(typeWord(m.result)) + " = Super." + m.name + "(" + args + ")"),
                ctx.scopes.back().push_back({"base", m.result});
        }
        block(ctx, int(pick(3)) + 1);
        if (!isSub) emit("Return " + expr(ctx, m.result, 2));
        --indent;
        emit(std::string("End ") + (isSub ? "Sub" : "Function"));
        ownMethods.push_back(index);
        if (std::find(classes[own].methods.begin(), classes[own].methods.end(), index) == classes[own].methods.end())
            classes[own].methods.push_back(index);
    }
    --indent;
    emit("End Class");
}

void Generator::declareGlobals(Context& ctx) {
    // Two names that differ only in letter case are two variables.
    emit("Var total As Integer = 1");
    emit("Var Total As Integer = 2");
    // Every emitted Var here is recorded by hand with the kind it holds, and the two have to be
    // changed together. These names reach all callables, and the last line of the program prints
    // several of them.
    declare(ctx, {"total", Kind::Int});
    declare(ctx, {"Total", Kind::Int});
    emit("Var items As Array = [3, 1, 2]");
    declare(ctx, {"items", Kind::Arr});
    emit("Var label As String = " + textLiteral());
    declare(ctx, {"label", Kind::Str});
    emit("Var table As Object = {\"a\": 1, \"b\": [2, 3]}");
    // Declared as Object in the program but recorded as Dict, since the record follows the value.
    declare(ctx, {"table", Kind::Dict});
    emit("Var ratio As Double = " + any(kDoubleLiterals));
    declare(ctx, {"ratio", Kind::Dbl});
    emit("Var flag As Boolean = " + std::string(chance(2) ? "True" : "False"));
    declare(ctx, {"flag", Kind::Bool});
    emit("Var nothing As Object");
    declare(ctx, {"nothing", Kind::Nil});
    // Not among the names the expressions pick: near 2^63 nearly every sum overflows. The probes use it.
    emit("Var big As Integer = " + any(kEdgeIntegers));
}

std::string Generator::program() {
    long cost = 0;
    Context top;
    top.scopes.emplace_back();
    top.cost = &cost;
    // The main program's allowance, charged for its own statements and for all calls it makes.
    // Bodies of callables count separately and enter through their cost.
    top.budget = 20000;
    declareGlobals(top);
    // What loop conditions call to throw Break or Continue out of them (whileLoop).
    emit("Sub LeaveIf(x)");
    emit("  If x = 2 Then Break");
    emit("  If x = 3 Then Continue");
    emit("End Sub");
    emit("Function Passes(x, passing)");
    emit("  LeaveIf(x)");
    emit("  Return passing");
    emit("End Function");
    // Functions before the classes, classes before the subs; half of the functions come at the very end,
    // where only hoisting binds them before the first statement runs.
    std::vector<std::string> head = lines;
    lines.clear();
    // One to four functions, written in index order because each may call those before it; their
    // order in the finished text is decided below.
    const std::size_t functionCount = pick(4) + 1;
    std::vector<std::vector<std::string>> functionText;
    for (std::size_t i = 0; i < functionCount; ++i) {
        declareFunction(top, i);
        // Each function's lines are kept apart, so they can be placed at the head or the tail
        // later.
        functionText.push_back(lines);
        lines.clear();
    }
    // Two times in three a recursive function is added, after the plain functions so that it may
    // call them.
    if (chance(3) == false) declareRecursive(top);
    std::vector<std::string> recursiveText = lines;
    lines.clear();
    // Classes come first, so that subs may make objects and read their members; up to three
    // classes and two subs.
    for (unsigned i = 0, n = pick(4); i < n; ++i) declareClass(top);
    for (unsigned i = 0, n = pick(3); i < n; ++i) declareSub(top);
    std::vector<std::string> declarations = lines;
    lines.clear();

    // Opened only now that all callables exist: the main program may call every one of them.
    top.functionLimit = int(functions.size());
    top.methodLimit = int(methods.size());
    top.subLimit = int(subs.size());
    // Globals that hold objects and a function value.
    if (!classes.empty()) {
        // objExpr() with a place for the class writes a new object and stores its index, so
        // `thing` can be used with its properties and methods.
        int cls = 0;
        std::string value = objExpr(top, 1, &cls);
        emit("Var thing As Object = " + value);
        declare(top, {"thing", Kind::Obj, cls});
    }
    emit("Var action As Object = " + fnExpr(top));
    declare(top, {"action", Kind::Fn});
    // Between 8 and 27 statements at the outermost level.
    block(top, int(pick(20)) + 8);
    // Prints the globals that callables and loops may have changed, so a difference that went
    // unprinted so far still shows at the end.
    emit("Print(\"end\", total, Total, items, label)");

    std::vector<std::string> out = head;
    std::vector<std::string> tail;
    // F0 and F2 go before the main statements, F1 and F3 after them. A call from F2 to F1 or from
    // the main program to F3 then names a function that stands further down.
    for (std::size_t i = 0; i < functionText.size(); ++i)
        (i % 2 ? tail : out).insert((i % 2 ? tail : out).end(), functionText[i].begin(), functionText[i].end());
    out.insert(out.end(), recursiveText.begin(), recursiveText.end());
    out.insert(out.end(), declarations.begin(), declarations.end());
    out.insert(out.end(), lines.begin(), lines.end());
    out.insert(out.end(), tail.begin(), tail.end());
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

} // namespace

// A new Generator for every program, so nothing but the position in `choices` carries over:
// calling again with the same object continues its stream and gives another program.
std::string generateProgram(ProgramChoices& choices, LargeTexts large) {
    return Generator(choices, large == LargeTexts::grown).program();
}

} // namespace tolvarine::testing
