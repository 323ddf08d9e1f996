#include "records.h"

ORV_data_item::ORV_data_item() : index(-1), status(StatusPending), rawWidth(0), rawHeight(0) {}
ORV_data_item::ORV_data_item(const ORV_data_item& other) = default;
ORV_data_item& ORV_data_item::operator=(const ORV_data_item& other) = default;
ORV_data_item::~ORV_data_item() = default;

ORV_job_item::ORV_job_item()
    : index(-1), flags(JobCompressLossless), cropTopLeft(0, 0), cropBottomRight(0, 0),
      blackLevel(-1) {}

ORV_job_item::ORV_job_item(const QString& path, int row) : ORV_job_item() {
    index = row;
    inputPath = path;
}

ORV_job_item::ORV_job_item(const ORV_job_item& other) = default;
ORV_job_item& ORV_job_item::operator=(const ORV_job_item& other) = default;
ORV_job_item::~ORV_job_item() = default;

namespace {
// Registered during static initialisation so that queued invocations can carry the records
// from the first batch on. This file also holds the records' constructors, so every program
// that uses a record links it.
[[maybe_unused]] const int kJobItemTypeId = qRegisterMetaType<ORV_job_item>("ORV_job_item");
[[maybe_unused]] const int kDataItemTypeId = qRegisterMetaType<ORV_data_item>("ORV_data_item");
} // namespace
