// Window code (for this fixture) that includes an engine header and names its types; a
// mention in a comment, jet::Database, or in a string is no breach.
#include "jet/database.h"
#include "base/value.h"
const char* kText = "jet::Table";
void open() { jet::Database::open("x"); }
