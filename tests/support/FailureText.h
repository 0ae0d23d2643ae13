#pragma once

#include "Result.h"

#include <QString>

// The reason of a result that failed with a text, for a test's message;
// empty when it holds a value.
template <typename T>
QString FailureText(const Result<T, QString>& result)
{
    return result ? QString() : result.Reason();
}
