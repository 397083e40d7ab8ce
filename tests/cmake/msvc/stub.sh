#!/bin/sh
# Stands in for cl, link, lib, mt and rc: succeeds and makes nothing.
exit 0
