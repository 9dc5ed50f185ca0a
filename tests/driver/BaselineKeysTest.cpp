#include "driver/BaselineKeys.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/U_Product.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BaselineKeysTest, OfFullName)
{
    struct Row {
        std::string name, root, key;
    };
    const std::vector<Row> rows = {
        {"/devel/a.c", "/devel", "$ROOTPATH/a.c"},
        {"/DEVEL/a.c", "/devel", "$ROOTPATH/a.c"},
        {"/devel/a.c", "/dev", "$ROOTPATHel/a.c"},
        {"/devel/a.c", "", "/devel/a.c"},
        {"/x/a.c", "/devel", "/x/a.c"},
        {"C:\\devel\\a.c", "C:/devel", "$ROOTPATH/a.c"},
        {"/d\xc3\xa9/a.c", "/D\xc3\x89", "/d\xc3\xa9/a.c"},  // only A-Z fold
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BaselineKeys::ofFullName(row.name, row.root), row.key);
    }
    EXPECT_EQ(BaselineKeys::ofFullName(std::string("/r\xe9/caf\xe9.c"), std::string("/R\xe9")), "$ROOTPATH/caf\xe9.c");
    EXPECT_EQ(BaselineKeys::ofFullName(std::string("/r\xe9/caf\xe9.c"), std::string("/r\xe8")), "/r\xe9/caf\xe9.c");
}

// A name's key is the UTF-8 of its text while that keeps every byte of the
// name and of the root path, else made over the bytes, so that two names
// never meet at one key. (The locale here is C.UTF-8 and the product's
// language the default one: text is UTF-8, and a name's internal text is its
// bytes.)
TEST(BaselineKeysTest, OfName)
{
    const TempDir bin;
    ASSERT_TRUE(bin.isValid());
    const ScopedEnv productBin("ZXCBIN", bin.path());
    const ScopedEnv lang("LANG", std::nullopt);
    const U_Product product("ZXC");
    struct Row {
        const char* what;
        std::string root, name, key;
    };
    const std::vector<Row> rows = {
        {"no root path", "", "/r/a.c", "/r/a.c"},
        {"a name of text under a root of text", "/r", "/R/\xc3\xa9.c", "$ROOTPATH/\xc3\xa9.c"},
        {"a backslash of the name is a separator", "/r", "/r\\a.c", "$ROOTPATH/a.c"},
        {"a name that is no text: its bytes under the root's", "/r", "/r/caf\xe9.c", "$ROOTPATH/caf\xe9.c"},
        {"a root that is no text does not begin a name of text", "/r\xe9", "/x/\xc3\xa9.c", "/x/\xc3\xa9.c"},
        {"unless the bytes say so", "/r\xc3", "/r\xc3\xa9/a.c", "$ROOTPATH\xa9/a.c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(BaselineKeys(row.root).of(row.name, row.name), row.key);
    }
}

} // namespace
