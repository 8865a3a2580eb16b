/*
 * Defines the defaulted constructor and virtual destructor out of line.
 */
#include "framework/UIDocument.h"

UIDocument::UIDocument() = default;
UIDocument::~UIDocument() = default;
