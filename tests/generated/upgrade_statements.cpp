// upgrade_statements — prints the viewer's eight upgrade statements as a script, each ended
// by ';' on a line of its own, so that the generated-file checks run exactly the program's
// texts through jetsql -f.
#include <cstdio>

#include "tracedb/moddatabase.h"

int main() {
    for (const char* statement : tracedb::kUpgradeStatements)
        std::printf("%s;\n", statement);
    return 0;
}
