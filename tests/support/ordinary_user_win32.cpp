// Windows has no superuser past whom a read-only file or an access list
// lets a write go: every permission row runs where it is.
#include "tests/support/ordinary_user.h"

namespace ordinary_user {

bool RanAsOrdinaryUser() { return false; }

}  // namespace ordinary_user
