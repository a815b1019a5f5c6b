#include "remastered/pipeline/program_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {
class ProgramCatalogueGl : public vorn::test::GlTest {};
} // namespace

// Every program the modern pipeline carries compiles and links on this machine's driver;
// the failures are listed by name (the builder has logged the driver's messages).
TEST_F(ProgramCatalogueGl, EveryProgramBuildsOnThisDriver) {
    std::string failed;
    size_t built = 0, asked = 0;
    const std::vector<shaders::ProgramText> all = everyModernProgram();
    std::set<std::string> names;
    for (const shaders::ProgramText& t : all) {
        EXPECT_TRUE(names.insert(t.name).second) << "two programs are named " << t.name;
        // The layered shadow program needs the viewport-layer extension, which is not asked for
        // without it (the initialisation tests first).
        if (t.name == "modern.shadow.layered" && !glewIsSupported("GL_ARB_shader_viewport_layer_array")) continue;
        ++asked;
        gl::Program p;
        if (p.build(t.name, t.vertex, t.fragment, t.defines)) ++built;
        else failed += " " + t.name;
    }
    EXPECT_TRUE(failed.empty()) << "failed:" << failed;
    EXPECT_EQ(built, asked);
    // The initialisation's own 62, the 8 scene variants and the 13 of the sub-builders.
    EXPECT_EQ(all.size(), 83u);
}
