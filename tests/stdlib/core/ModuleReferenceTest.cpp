// Every function and property of every standard module is named in the API reference, as the member check
// holds every text member in the language guide: a function the reference does not name is one a pupil
// cannot find.
#include "language/tree/Interpreter.h"
#include "language/values/Environment.h"
#include "platform/ProgramFolder.h"
#include "stdlib/core/LateModules.h"
#include "stdlib/core/StandardModuleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tolvarine {
namespace {

// Names ("Module.Name") the reference leaves out on purpose, each with its reason. None today: every
// function and property a program can reach is one a pupil should be able to look up.
const std::map<std::string, std::string> kNotInTheReference = {};

// The reference's heading of a module where it is not the module's own name.
std::string headingOf(const std::string& module) {
    return module == "Form" ? "Forms" : module;
}

bool endsName(const std::string& text, std::size_t at) {
    return at >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_');
}

// Whether `text` holds `<code>` + `name` as a whole name (a call, a plain name, a list of names).
bool namesInCode(const std::string& text, const std::string& name) {
    const std::string opening = "<code>" + name;
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1))
        if (endsName(text, at + opening.size())) return true;
    return false;
}

// A module's part of the reference: from its heading (`<h2>Math</h2>`) or its table row's first cell
// (`<td>JSON</td>`) to the next heading or row.
std::string sectionOf(const std::string& reference, const std::string& module) {
    for (const std::string& opening : {"<h2>" + module + "</h2>", "<td>" + module + "</td>"}) {
        const std::size_t start = reference.find(opening);
        if (start == std::string::npos) continue;
        const std::size_t body = start + opening.size();
        std::size_t end = std::min(reference.find("<h2>", body), reference.find("<tr>", body));
        return reference.substr(body, end == std::string::npos ? std::string::npos : end - body);
    }
    return {};
}

struct ModuleSurface {
    std::string module;
    std::vector<std::string> names; // its functions, then its properties
};

// Registers each module alone and reads what its global names offer: a module object's methods and
// properties, and the global functions themselves.
std::vector<ModuleSurface> everyModuleSurface() {
#define TOLVARINE_REGISTRAR(name) register##name##Module,
    const ModuleRegistrar registrars[] = {TOLVARINE_STANDARD_MODULES(TOLVARINE_REGISTRAR, TOLVARINE_REGISTRAR)};
#undef TOLVARINE_REGISTRAR
    std::vector<ModuleSurface> surfaces;
    ModuleSurface globals{"Global functions", {}};
    for (ModuleRegistrar registrar : registrars) {
        Interpreter interpreter([](const std::string&) {});
        registrar(interpreter);
        for (const Environment::Binding& binding : interpreter.globals->values()) {
            const TolvarineValue& value = binding.value;
            if (!value.isObject()) {
                globals.names.push_back(binding.name.str());
                continue;
            }
            ModuleSurface surface{binding.name.str(), {}};
            for (const auto& method : value.instance().methods.entries()) surface.names.push_back(method.key);
            for (const auto& property : value.instance().properties.entries())
                surface.names.push_back(property.key);
            surfaces.push_back(std::move(surface));
        }
    }
    surfaces.push_back(std::move(globals));
    return surfaces;
}

TEST(ModuleReferenceTest, EveryModuleFunctionIsNamedInTheApiReference) {
    const std::filesystem::path path = besideProgram(TOLVARINE_GUIDES) / "APIReference.html";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no API reference at " << path.string();
    const std::string reference{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> excepted;
    std::size_t count = 0;
    for (const ModuleSurface& surface : everyModuleSurface()) {
        const std::string section = sectionOf(reference, headingOf(surface.module));
        for (const std::string& name : surface.names) {
            ++count;
            const std::string qualified = surface.module + "." + name;
            if (kNotInTheReference.count(qualified)) {
                excepted.insert(qualified);
                continue;
            }
            const bool named = namesInCode(reference, qualified) || namesInCode(section, name);
            EXPECT_TRUE(named) << qualified << " is not named in the API reference";
        }
    }
    EXPECT_GT(count, 300u);
    // An exception that no longer names a module's function is one to remove.
    for (const auto& entry : kNotInTheReference)
        EXPECT_TRUE(excepted.count(entry.first)) << entry.first << " is no function of a module any more";
}

} // namespace
} // namespace tolvarine
