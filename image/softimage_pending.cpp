// Stand-in for the soft-image table until it is built: no soft image can exist, so shut-down has
// nothing to free.
#include "image/softimage_pending.h"

// Stands in until soft images are built: no soft image exists.
int Api_TerminateSoftImage() { return 0; }
