#pragma once

#include <atomic>

/** One entry of the assistant's override table: while the table is on, every processor read of
    `source` returns `value` instead. Values are in the parameter's own units. */
struct ParameterOverride
{
    const char* parameterID = nullptr;
    std::atomic<float>* source = nullptr;
    std::atomic<float> value { 0.0f };
};
