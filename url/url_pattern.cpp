#include "url/url_pattern.hpp"
