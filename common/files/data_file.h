// data_file.h -- the reader and the writer of the data files, for a program that uses both
//
// DataReader              data_reader.h
// DataWriter              data_writer.h
// replace_file()          file_replacement.h, with OnlyIfUnchangedSinceRead and Durability
// check_data_set_name()   file_names.h
#pragma once

#include "data_reader.h"
#include "data_writer.h"
#include "file_names.h"
#include "file_replacement.h"
