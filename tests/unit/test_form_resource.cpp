#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gui/form_resource.h"

namespace {

using gui::FormNode;
using gui::ParseForm;

TEST(FormResource, NestingByIndentationAndQuotedValues) {
  const FormNode form = ParseForm(
      "# comment\n"
      "Form FMain Caption=\"Velmora - Teacher\" ClientWidth=624\r\n"
      "  Panel PControl Align=Right\n"
      "    SpeedButton SB1 Bounds=2,2,104,48\n"
      "\n"
      "  Label LWait Caption=\"say \\\"hi\\\"\\nnow\" Font=Tahoma:11:Bold\n");
  EXPECT_EQ(form.Kind, L"Form");
  EXPECT_EQ(form.Name, L"FMain");
  ASSERT_NE(form.Find(L"Caption"), nullptr);
  EXPECT_EQ(*form.Find(L"Caption"), L"Velmora - Teacher");
  ASSERT_EQ(form.Children.size(), 2u);
  EXPECT_EQ(form.Children[0].Name, L"PControl");
  ASSERT_EQ(form.Children[0].Children.size(), 1u);
  EXPECT_EQ(*form.Children[0].Children[0].Find(L"Bounds"), L"2,2,104,48");
  EXPECT_EQ(*form.Children[1].Find(L"Caption"), L"say \"hi\"\nnow");
  EXPECT_EQ(form.Find(L"Missing"), nullptr);
}

TEST(FormResource, NonAsciiTextSurvives) {
  const FormNode form = ParseForm("Form F Caption=\"P\xC5\x99ipojen\xC3\xAD\"\n");
  EXPECT_EQ(*form.Find(L"Caption"), L"P\u0159ipojen\u00ED");
  EXPECT_EQ(gui::WideToUtf8(L"P\u0159ipojen\u00ED"), "P\xC5\x99ipojen\xC3\xAD");
}

TEST(FormResource, SyntaxErrorsNameTheLine) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"Form F\n   Label L\n", 2},              // odd indentation
      {"Form F\n    Label L\n", 2},             // deeper than its parent
      {"Form F\nForm G\n", 2},                  // two roots
      {"Form F Caption=\"open\n", 1},           // unterminated text
      {"Form F Caption\n", 1},                  // no value
      {"Form\n", 1},                            // no name
      {"Form F\n  Label L Caption=\xC5\n", 0},  // broken UTF-8
  };
  for (const auto& [text, line] : cases) {
    try {
      ParseForm(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const gui::FormSyntaxError& error) {
      EXPECT_EQ(error.Line, line) << text;
    }
  }
}

// A value that is no usable number raises the one documented error, even
// when it is a number too large for an int.
TEST(FormResource, IntValues) {
  EXPECT_EQ(gui::ParseInt(L"-42"), -42);
  EXPECT_EQ(gui::ParseInt(L"2147483647"), 2147483647);
  for (const wchar_t* value : {L"", L"12px", L"2147483648", L"-99999999999"})
    EXPECT_THROW(gui::ParseInt(value), std::invalid_argument) << value;
}

// Every form the programs ship must parse, into the window its file is named
// after: a form added to a program belongs in this table.
TEST(FormResource, ShippedFormsParse) {
  const std::pair<const char*, const wchar_t*> shipped[] = {
      {"teacher/forms/TFVelmoraTeacher.form", L"FVelmoraTeacher"},
      {"teacher/forms/TFAbout.form", L"FAbout"},
      {"teacher/forms/TFRemoteDesktop.form", L"FRemoteDesktop"},
      {"teacher/forms/TFOverview.form", L"FOverview"},
      {"setup/forms/TFMain.form", L"FMain"},
  };
  for (const auto& [path, window] : shipped) {
    std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/" + path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    try {
      const FormNode form = ParseForm(text.str());
      EXPECT_EQ(form.Kind, L"Form") << path;
      EXPECT_EQ(form.Name, window) << path;
    } catch (const gui::FormSyntaxError& error) {
      ADD_FAILURE() << path << ": " << error.what();
    }
  }
}

}  // namespace
