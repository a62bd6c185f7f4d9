#pragma once
// Runs a media program in a fresh folder (its working and program folder) and reads back the files it
// wrote.

#include "ModuleRun.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace tolvarine::testing {

class MediaFolder {
public:
    MediaFolder() {
        char pattern[] = "/tmp/tolvarine-media-XXXXXX";
        folder = mkdtemp(pattern);
    }
    ~MediaFolder() { std::filesystem::remove_all(folder); }
    MediaFolder(const MediaFolder&) = delete;
    MediaFolder& operator=(const MediaFolder&) = delete;

    // Runs the program with this folder as its own; fails the test on an error.
    std::string run(const std::string& source) {
        ModuleRun result = runWithModules(source, inFolder(folder));
        EXPECT_EQ(result.outcome.status, RunOutcome::Status::finished) << result.outcome.errorText << result.output;
        return result.output;
    }
    std::filesystem::path path(const std::string& name) const { return folder / name; }
    QImage image(const std::string& name) const {
        QImage loaded(QString::fromStdString(path(name).string()));
        EXPECT_FALSE(loaded.isNull()) << name;
        return loaded.convertToFormat(QImage::Format_ARGB32);
    }
    std::string bytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path folder;
};

} // namespace tolvarine::testing
