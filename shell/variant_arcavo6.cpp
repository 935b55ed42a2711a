/*
 * Makes MainBuild's settings the ones this program runs with.
 */
#include "shell/variant.h"

const BuildVariant& ThisBuild() { return MainBuild(); }
