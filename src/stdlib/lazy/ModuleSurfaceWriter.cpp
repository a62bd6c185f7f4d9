// tolvarine-module-surface OUTPUT: loads the module plugin the way the headless host does, registers its
// modules and writes OUTPUT, a C++ file with each module's methods (LazyModules.h). The build runs it
// before it links the host, so the host's bound objects offer exactly what the plugin's modules do; a
// plugin that does not load, binds a name the list does not name or gives a module properties fails
// the build here.

#include "language/tree/Interpreter.h"
#include "language/values/Environment.h"
#include "stdlib/core/StandardModuleList.h"
#include "stdlib/lazy/ModulePlugin.h"

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvarine;

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tolvarine-module-surface OUTPUT\n";
        return 2;
    }
    std::string error;
    const ModulePluginApi* api = loadModulePlugin(&error);
    if (!api) {
        std::cerr << error << "\n";
        return 1;
    }
    Interpreter interpreter([](const std::string&) {});
    std::set<std::string> before;
    for (const auto& binding : interpreter.globals->values()) before.insert(binding.name.str());
    api->registerModules(interpreter);

    std::vector<std::string> names;
#define TOLVARINE_SKIP_MODULE(name)
#define TOLVARINE_NAME_MODULE(name) names.push_back(#name);
    TOLVARINE_STANDARD_MODULES(TOLVARINE_SKIP_MODULE, TOLVARINE_NAME_MODULE)
#undef TOLVARINE_NAME_MODULE
#undef TOLVARINE_SKIP_MODULE
    const std::set<std::string> listed(names.begin(), names.end());
    for (const auto& binding : interpreter.globals->values()) {
        const std::string name = binding.name.str();
        if (!before.count(name) && !listed.count(name)) {
            std::cerr << "The module plugin binds '" << name << "', which the module list does not name as PLUGIN\n";
            return 1;
        }
    }

    std::ostringstream out;
    out << "// Written by tolvarine-module-surface from the module plugin; do not edit.\n"
        << "#include \"stdlib/lazy/LazyModules.h\"\n\nnamespace tolvarine {\n\nnamespace {\n";
    for (const std::string& name : names) {
        const TolvarineValue* value = interpreter.globals->findLocal(Symbol::intern(name));
        if (!value || !value->isObject()) {
            std::cerr << "The module plugin does not bind the module '" << name << "'\n";
            return 1;
        }
        const TolvarineInstance& module = value->instance();
        if (!module.properties.entries().empty()) {
            std::cerr << "The module '" << name << "' has properties; a module of the plugin offers methods only\n";
            return 1;
        }
        out << "const LazyMethod k" << name << "Methods[] = {\n";
        for (const auto& entry : module.methods.entries())
            out << "    {" << quoted(entry.key) << ", " << quoted(entry.value->name) << ", " << entry.value->arity
                << "},\n";
        if (module.methods.entries().empty()) out << "    {nullptr, nullptr, 0},\n";
        out << "};\n";
    }
    out << "\n} // namespace\n\nconst LazyModule kLazyModules[] = {\n";
    for (const std::string& name : names) {
        const TolvarineInstance& module = interpreter.globals->findLocal(Symbol::intern(name))->instance();
        out << "    {" << quoted(name) << ", k" << name << "Methods, " << module.methods.entries().size() << "},\n";
    }
    out << "};\nconst std::size_t kLazyModuleCount = " << names.size() << ";\n\n} // namespace tolvarine\n";

    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file) {
        std::cerr << "Cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
