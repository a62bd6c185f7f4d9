// Writes a package of a project folder under the default passphrase, for the end-to-end scripts that
// open packages with the real program:
//   make_test_package PROJECT_FOLDER DESTINATION NAME

#include "ide/state/PackagePassphrase.h"
#include "packaging/PackageExporter.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace tolvarine;
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_test_package PROJECT_FOLDER DESTINATION NAME\n");
        return 2;
    }
    TAppExporter::ExportRequest request;
    request.projectFolder = argv[1];
    request.destination = argv[2];
    request.name = argv[3];
    request.version = "1.0";
    request.createdAt = "2026-01-02 03:04:05";
    request.passphrase = std::string(kDefaultPackagePassphrase);
    if (auto error = TAppExporter::exportPackage(request)) {
        std::fprintf(stderr, "%s\n", error->description().c_str());
        return 1;
    }
    return 0;
}
