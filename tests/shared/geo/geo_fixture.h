// geo_fixture.h - start state for the geometry and list tests.
#pragma once

#include <gtest/gtest.h>

#include "shared/geo/alloc_track.h"
#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"

class GeoTest : public ::testing::Test {
protected:
    void SetUp() override {
        geo_reset();
        geo_set_machine_units(GEO_UNITS_INCH);
        geom_contour_reset();
        alloc_track_reset();
        // Set after geo_reset, which puts the tolerance back to 0.
        geo_set_tolerance(1e-8);
    }
    void TearDown() override {
        alloc_track_reset();
        geom_contour_reset();
        geo_reset();
        // geo_reset doesn't touch the machine units, so a test that switched to millimetres would
        // otherwise pass them on to the next.
        geo_set_machine_units(GEO_UNITS_INCH);
    }
};

constexpr double kPi = 3.141592653589793;
