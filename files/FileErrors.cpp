/*
 * Builds each error's Japanese message around the file name it is given.
 */
#include "files/FileErrors.h"

EFOpenError::EFOpenError(const std::string& fileName) : std::runtime_error("ファイル " + fileName + " は開けません") {}

EFCreateError::EFCreateError(const std::string& fileName)
    : std::runtime_error("ファイル " + fileName + " を作成できません") {}
