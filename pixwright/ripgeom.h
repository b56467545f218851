// The geometry of the Resample and Rotate commands by pixel centres: each pixel of the result
// takes the source pixel that lies under its centre (nearest neighbour), so that a picture keeps
// its place when it is scaled or turned. Pixel (x, y) covers [x, x + 1) x [y, y + 1), rows counted
// from the bottom as the raster library counts them; a turn is about the picture's centre.
#pragma once

#include "raster.h"

// The size of the canvas that holds an image of width x height turned counter-clockwise by whole
// degrees: the smallest whole size that holds the turned picture, the two centres on each other
// (quarter turns swap or keep the sides exactly).
void RipTurnedSize(int width, int height, int degrees, int* outWidth, int* outHeight);

// Whether the sampler below takes the image's pixels as they are (one plane of 1, 4, 8, 24 or 32
// bits); others go through an RGB copy.
bool RipSamplesDirectly(const RasterImage* image);

// Into the destination (same type and bits as the source), every pixel whose centre falls on the
// source scaled to the destination's size takes the source pixel there: a scaled copy by centres.
void RipScaleByCentres(const RasterImage* source, RasterImage* destination);

// Whether a turn of the image by whole degrees onto the canvas RipTurnedSize gives covers every
// pixel of the canvas (a quarter turn of bytes a pixel): the canvas needs no fill first.
bool RipTurnCoversAll(const RasterImage* source, int degrees);

// Into the destination, every pixel whose centre falls on the source turned counter-clockwise by
// whole degrees about its centre (on the destination's centre) takes the source pixel there;
// the pixels the turned source does not cover are left as they are.
void RipTurnByCentres(const RasterImage* source, RasterImage* destination, int degrees);
