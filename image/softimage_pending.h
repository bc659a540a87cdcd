// Soft-image entry point that library shut-down calls. It stands in until soft images are built.
#pragma once

int Api_TerminateSoftImage();
