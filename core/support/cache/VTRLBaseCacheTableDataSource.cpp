/*
 * Copies the description, so later changes to the caller's object do not reach the data source.
 */
#include "core/support/cache/VTRLBaseCacheTableDataSource.h"

VTRLBaseCacheTableDataSource::VTRLBaseCacheTableDataSource(const VTRLCacheTableDescription& description,
                                                           VTRLCacheTable* cacheTable)
    : m_cacheTableDescription(description.copy()), m_cacheTable(cacheTable)
{}
