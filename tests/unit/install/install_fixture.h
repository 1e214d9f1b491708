// A scratch machine for the installer: drive C (and D) on scratch
// directories, a disk set as drive A with archives made by zip, and an
// Installer on a scripted UI.
#pragma once

#include "install/installer.h"
#include "platform/spawn.h"
#include "scripted_ui.h"
#include "tests/support/scratch_dir.h"
#include "tests/unit/platform/env_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vosk::install::test {

class InstallFixture : public ::testing::Test {
protected:
    InstallFixture()
        : driveA_("VOSK_DRIVE_A", (dir_ / "disks").c_str()), driveC_("VOSK_DRIVE_C", (dir_ / "c").c_str()),
          driveD_("VOSK_DRIVE_D", (dir_ / "d").c_str()), visual_("VISUAL", nullptr), editor_("EDITOR", nullptr),
          installer_(ui_) {
        std::filesystem::create_directories(dir_ / "c");
        std::filesystem::create_directories(dir_ / "d");
        std::filesystem::create_directories(dir_ / "disks/DISK1");
    }

    // Puts files into a zip archive on disk n (plain members).
    void archive(int disk, const std::string &zipName, const std::vector<std::pair<std::string, std::string>> &files) {
        std::string staging = dir_ / ("staging/" + zipName);
        std::vector<std::string> args = {"-q", "-j", dir_ / ("disks/DISK" + std::to_string(disk) + "/" + zipName)};
        for (const auto &[name, bytes] : files) {
            dir_.write("staging/" + zipName + "/" + name, bytes);
            args.push_back(staging + "/" + name);
        }
        std::filesystem::create_directories(dir_ / ("disks/DISK" + std::to_string(disk)));
        ASSERT_EQ(runProgram("/usr/bin/zip", args).exitCode, 0);
    }
    // The whole disk set: loose files and the six archives on three disks.
    void makeDiskSet(bool withDisk2 = true) {
        dir_.write("disks/DISK1/README.TXT", "read me\n");
        dir_.write("disks/DISK1/FORM.TXT", "form\n");
        dir_.write("disks/DISK1/voskan.scr", "scr");
        dir_.write("disks/DISK1/INSTALL.VKN", "*HELPMODE\nhelp\n");
        archive(1, "EXAMPLES.ZIP", {{"counter4.pla", "pla\n"}});
        archive(1, "DOC.ZIP", {{"devices.md", "doc\n"}});
        archive(1, "DAT.ZIP", {{"VOSKFITR.MSG", "msg"}, {"(c)-copr.txt", "(c)\n"}});
        archive(1, "EXE-0.ZIP", {{"VOSKAN", "#!/bin/sh\n"}});
        if (withDisk2)
            archive(2, "EXE-1.ZIP", {{"VOSKFITR", "#!/bin/sh\n"}});
        archive(3, "EXE-2.ZIP", {{"VOSK755.BSM", "bsm\n"}});
    }
    std::string c(const std::string &rest) const { return dir_.read("c/" + rest); }
    bool cHas(const std::string &rest) const { return std::filesystem::exists(dir_.path() / "c" / rest); }

    vosk::test::ScratchDir dir_;
    EnvGuard driveA_, driveC_, driveD_;
    EnvGuard visual_, editor_; // the settings name vi
    ScriptedUi ui_;
    Installer installer_;
};

} // namespace vosk::install::test
