#include "memcheck_report.h"

#include <gtest/gtest.h>

namespace {

std::string frame(const std::string& object)
{
    return "<frame><ip>0x1</ip><obj>" + object + "</obj><fn>f</fn></frame>";
}

std::string error(const std::string& kind, const std::vector<std::string>& objects)
{
    std::string stack;
    for (const auto& object : objects)
        stack += frame(object);
    // a second stack (where a block was freed) must not count
    return "<error><unique>0x0</unique><kind>" + kind + "</kind><stack>" + stack +
           "</stack><auxwhat>freed</auxwhat><stack>" + frame("/app/prog") + "</stack></error>";
}

TEST(MemcheckReport, BlamesTheInnermostFrameOutsideTheRuntimes)
{
    const std::string xml =
        "<?xml version=\"1.0\"?><valgrindoutput>" +
        error("InvalidRead", {"/usr/lib/libstdc++.so.6", "/app/prog", "/usr/lib/libglfw.so.3"}) +
        error("Leak_DefinitelyLost", {"/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so",
                                      "/usr/lib/libX11.so.6", "/app/prog"}) +
        error("UninitCondition", {"/usr/lib/dri/swrast_dri.so"}) +
        error("Leak_DefinitelyLost",
              {"/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so", "/app/prog"}) +
        "</valgrindoutput>";

    auto errors = parseMemcheckXml(xml);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].kind, "InvalidRead");
    EXPECT_EQ(errors[0].objects.size(), 3u);
    EXPECT_TRUE(raisedIn(errors[0], "/app/prog"));
    EXPECT_FALSE(raisedIn(errors[1], "/app/prog"));
    EXPECT_FALSE(raisedIn(errors[2], "/app/prog"));
    EXPECT_TRUE(raisedIn(errors[3], "/app/prog"));
}

TEST(MemcheckReport, EmptyReportHasNoErrors)
{
    EXPECT_TRUE(parseMemcheckXml("<valgrindoutput></valgrindoutput>").empty());
}

} // namespace
