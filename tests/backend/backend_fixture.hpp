// A fixture with its own stand-in, the backend settings pointing at it, short time-outs and
// helpers to capture what the functions print.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "morvantellix_core.h"
#include "standin.hpp"

namespace mv::testing {

// Takes a core string, releases it and returns its text ("<NULL>" for NULL).
std::string take(char* core_string);

class BackendTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts capturing standard output and standard error.
    void capture();
    // Stops capturing; the lines printed since capture().
    std::vector<std::string> out_lines();
    std::vector<std::string> err_lines();
    void stop_capture();

    // Signs a user up at the stand-in and returns the session answer; clears the log.
    ojson session(const std::string& email = "ann@example.com",
                  const std::string& password = "correct horse");

    // The log entries (method, path, headers, body), without the stand-in's own header names.
    ojson requests();

    std::unique_ptr<Standin> standin_;

  private:
    bool capturing_ = false;
    std::string out_;
    std::string err_;
};

// Splits text into lines (the last line break ends the last line).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace mv::testing
